// What the window's navigation and the teaching pages tell each other: which
// file list the operator works with, which teaching pane was shown last, and
// whether a file and a record were opened since the teaching page was entered.
// Owned by the composition root, handed to both; GUI thread only.
#pragma once

class TeachView {
public:
    enum class Pane { None, Jog, Viewer };

    // The program list (advanced) or the fixed list (normal).
    bool advanced() const { return advanced_; }
    void setAdvanced(bool on) { advanced_ = on; }
    Pane pane() const { return pane_; }
    void setPane(Pane p) { pane_ = p; }
    bool fileOpened() const { return fileOpened_; }
    void setFileOpened(bool on) { fileOpened_ = on; }
    bool recordOpened() const { return recordOpened_; }
    void setRecordOpened(bool on) { recordOpened_ = on; }

private:
    bool advanced_ = true;
    Pane pane_ = Pane::None;
    bool fileOpened_ = false;
    bool recordOpened_ = false;
};
