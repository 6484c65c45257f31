#pragma once

#include "setup/setup_form.h"
#include "setup/setup_instructions.h"
#include "setup/setup_page.h"
#include "signal_count.h"

class BusySpinner;
class MessageCard;
class QPushButton;

// What the tests read of a setup screen beyond its state: its blocks and how often it
// has been redrawn.
class SetupPageProbe {
public:
    explicit SetupPageProbe(const SetupPage *page) : _page(page) {}

    SetupInstructions *instructions() const { return _page->_instructions; }
    BusySpinner *spinner() const { return _page->_spinner; }
    SetupForm *form() const { return _page->_form; }
    MessageCard *message() const { return _page->_message; }
    QPushButton *homeButton() const { return _page->_home; }
    int redraws() const { return SignalCount::of(_page, &SetupPage::redrawn, "redraws"); }

private:
    const SetupPage *_page;
};
