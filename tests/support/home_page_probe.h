#pragma once

#include "home/home_page.h"
#include "signal_count.h"

#include <QList>

// What the tests and benchmarks read of a home screen beyond what a person sees.
class HomePageProbe {
public:
    explicit HomePageProbe(const HomePage *home) : _home(home) {}

    // How often the screen has been redrawn, and how many batches have started, since
    // the first time each was asked.
    int redraws() const { return SignalCount::of(_home, &HomePage::redrawn, "redraws"); }
    int batches() const { return SignalCount::of(_home, &HomePage::batchStarted, "batches"); }
    QList<HomeDeviceCard *> cards() const { return _home->_cards; }
    FloatingButton *floatingButton() const { return _home->_fab; }
    // The empty view, made on first use.
    HomeEmptyView *emptyView() const { return const_cast<HomePage *>(_home)->_emptyView(); }

private:
    const HomePage *_home;
};
