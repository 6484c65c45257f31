#pragma once

#include "home/home_page.h"

#include <QList>

// What the tests and benchmarks read of a home screen beyond what a person sees.
class HomePageProbe {
public:
    explicit HomePageProbe(const HomePage *home) : _home(home) {}

    // How often the screen has been redrawn, and how many batches have started.
    int redraws() const { return _home->_redraws; }
    int batches() const { return _home->_batches; }
    QList<HomeDeviceCard *> cards() const { return _home->_cards; }
    FloatingButton *floatingButton() const { return _home->_fab; }
    // The empty view, made on first use.
    HomeEmptyView *emptyView() const { return const_cast<HomePage *>(_home)->_emptyView(); }

private:
    const HomePage *_home;
};
