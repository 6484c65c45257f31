// Prints what drawing the front panel costs: a whole panel, and the once-per-second
// redraw of the device screen when only a readout value or only the DATA lamp changed.
// Run with QT_QPA_PLATFORM=offscreen.

#include "clock_probe.h"
#include "paint_counter.h"
#include "panel/device_panel.h"
#include "panel/panel_transition.h"
#include "panel/seg_row.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTextStream>

namespace {

DevicePanelInputs inputs(int step) {
    DevicePanelInputs in;
    in.activeMask = 0x2D;
    in.useMask = 0x2F;
    in.powerOn = true;
    in.dataOn = step % 2 == 0;
    in.volts = 230 + (step / 3) % 2; // changes every third tick
    in.centiAmps = 150;
    in.onToggle = [](int) {};
    in.onPower = [] {};
    return in;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QTextStream out(stdout);

    for (int width : {320, 240}) {
        DevicePanel panel;
        panel.resize(width, panel.heightForWidth(width));
        panel.setInputs(inputs(0));
        QImage image(panel.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        panel.render(&image); // glyphs and the glow's profile are made once
        constexpr int rounds = 200;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < rounds; ++i)
            panel.render(&image);
        out << "whole panel at width " << width
            << ", device pixel ratio 2: " << double(timer.nsecsElapsed()) / rounds / 1000.0
            << " us per drawing\n";
    }

    // A shown panel fed once per "second" as the device screen does: count what repaints.
    DevicePanel panel;
    panel.resize(320, panel.heightForWidth(320));
    panel.setInputs(inputs(0));
    panel.show();
    app.processEvents();
    PaintCounter panelPaints;
    std::array<PaintCounter, 3> rowPaints;
    panel.installEventFilter(&panelPaints);
    for (int i = 0; i < 3; ++i)
        panel.readoutRow(i)->installEventFilter(&rowPaints[i]);
    constexpr int ticks = 60;
    QElapsedTimer timer;
    timer.start();
    for (int step = 1; step <= ticks; ++step) {
        panel.setInputs(inputs(step));
        ClockProbe::advance(PanelTransition::duration);
        app.processEvents();
    }
    out << ticks << " updates (volts change every third, DATA lamp every one): "
        << double(timer.nsecsElapsed()) / ticks / 1000.0 << " us each; paints: panel "
        << panelPaints.paints << ", V " << rowPaints[0].paints << ", A " << rowPaints[1].paints
        << ", W " << rowPaints[2].paints << "\n";
    return 0;
}
