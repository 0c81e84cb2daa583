// The whole pendant running against a virtual controller: the shared command
// link open, the main window shown and the threads started. On the way out
// the pendant shuts down and the shared link is cleared. Modal boxes nobody
// answered are closed at once instead of waiting for a press, unless the
// test keeps them up to answer them itself.
#pragma once

#include "app/command_link.h"
#include "app/composition.h"
#include "app/wiring.h"
#include "model/settings.h"
#include "ui/msgbox.h"

#include <memory>
#include <stdexcept>

struct RunningPendant {
    std::shared_ptr<rblib3::Robot> rb;
    std::unique_ptr<Pendant> pendant;

    explicit RunningPendant(const Settings &settings, bool dismissUnanswered = true)
        : rb(std::make_shared<rblib3::Robot>("127.0.0.1", settings.commandPort)) {
        if (!rb->open()) throw std::runtime_error("virtual controller refused the command link");
        commandlink::setClient(rb);
        commandlink::opened = true;
        MsgBox::setDismissUnanswered(dismissUnanswered);
        pendant = std::make_unique<Pendant>(settings);
        pendant->show();
        pendant->startThreads();
    }
    ~RunningPendant() {
        pendant->shutdown();
        pendant.reset();
        commandlink::setClient(nullptr);
        commandlink::opened = false;
        MsgBox::setDismissUnanswered(false);
    }
    MainWindow *window() const { return pendant->window(); }
    Composition &root() const { return pendant->root(); }
};
