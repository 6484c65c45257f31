#include "sequence/power_sequence.h"

PowerSequence PowerSequence::resolve(const SequenceFile::Content &content,
                                     const QList<SavedDevicePtr> &devices) {
    PowerSequence sequence;
    sequence.pause = SequenceFile::boundedPause(content.pause);
    const QList<SavedDevicePtr> matched = matchBridges(content.bridges, devices);
    for (qsizetype i = 0; i < content.bridges.size(); ++i) {
        sequence.entries.append({content.bridges.at(i), matched.at(i)});
        if (matched.at(i))
            sequence.bridges.append(matched.at(i));
    }
    return sequence;
}

SequenceFile::Content PowerSequence::content() const {
    SequenceFile::Content content;
    content.pause = pause;
    for (const Entry &entry : entries)
        content.bridges.append(entry.current());
    return content;
}
