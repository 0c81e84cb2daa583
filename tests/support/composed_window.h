// The whole window as the pendant builds it, held as a test holds a window:
// `w->`, `*w`, `w.get()`, `w.reset()`. The composition root behind it owns
// the pages, the style object and the input widgets.
#pragma once

#include "app/composition.h"
#include "ui/mainwindow.h"

#include <memory>
#include <utility>

class ComposedWindow {
public:
    ComposedWindow() = default;
    static ComposedWindow make(Composition::Options options = Composition::Options()) {
        ComposedWindow w;
        w.root_ = std::make_unique<Composition>(std::move(options));
        return w;
    }
    MainWindow *get() const { return root_ ? &root_->window() : nullptr; }
    MainWindow *operator->() const { return get(); }
    MainWindow &operator*() const { return *get(); }
    explicit operator bool() const { return root_ != nullptr; }
    void reset() { root_.reset(); }
    Composition &root() const { return *root_; }

private:
    std::unique_ptr<Composition> root_;
};
