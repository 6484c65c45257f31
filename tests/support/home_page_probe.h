#pragma once

#include "home/home_device_card.h"
#include "home/home_page.h"
#include "monitor/bridge_monitor.h"
#include "signal_count.h"

#include <QList>

// What the tests and benchmarks read of a home screen beyond what a person sees.
class HomePageProbe {
public:
    explicit HomePageProbe(const HomePage *home) : _home(home) {}

    // How often the screen has been redrawn whole, how often one of its cards has, and how
    // many rounds of the list's polls its monitor has started, since the first time each
    // was asked.
    int redraws() const { return SignalCount::of(_home, &HomePage::redrawn, "redraws"); }
    int cardRedraws() const {
        return SignalCount::of(_home, &HomePage::cardRedrawn, "cardRedraws");
    }
    int batches() const {
        return SignalCount::of(_home->monitor(), &BridgeMonitor::roundStarted, "rounds");
    }
    // A round of the list's polls runs.
    bool polling() const { return _home->monitor()->roundUnderWay(); }
    // How many of the cards' bridges answered their latest poll.
    int answered() const {
        int n = 0;
        for (const HomeDeviceCard *card : _home->_cards)
            n += _home->monitor()->known(card->device()).answered ? 1 : 0;
        return n;
    }
    QList<HomeDeviceCard *> cards() const { return _home->_cards; }
    FloatingButton *floatingButton() const { return _home->_fab; }
    // The empty view, made on first use.
    HomeEmptyView *emptyView() const { return const_cast<HomePage *>(_home)->_emptyView(); }

private:
    const HomePage *_home;
};
