// The setting page's history box shows this run's operation history.
#pragma once

class History;
class QWidget;

namespace ui {

// Connects `history` to the box `historyLine` of `form` (a text edit, plain
// text edit or list): each shown line is appended on the box's thread, a
// clear empties it. Nothing when the form has no such box.
void showHistoryIn(History &history, QWidget *form);

} // namespace ui
