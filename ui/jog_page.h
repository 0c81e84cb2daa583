// The jog/teaching page's widgets around the jog engine: the 24 jog buttons,
// the speed slider and its value label, the speed/pitch and move-kind radio
// buttons, the hold buttons of move to, back, the special positions and the
// path check, the target list and its editing, the posture and tool
// choosers, the crossover-counter dialog and the tool offsets.
//
// The page reads the widgets, hands the engine plain values and shows what
// the engine signals: status texts, history lines, boxes, the armed state of
// the hold buttons, the selected row. While a hold-to-run button is down it
// confirms the hold to the engine at a short period, and a modal window that
// opens meanwhile stops the motion first (it takes the touch away from the
// button). GUI thread only.
#pragma once

#include "motion/jog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVector>

#include <array>
#include <functional>
#include <map>
#include <string>

class Frame;
class History;
class QAbstractButton;
class QTableWidget;
class QWidget;

class JogPage : public QObject {
    Q_OBJECT

public:
    // Tool 0 ... 8 offsets x, y, z, rz, ry, rx.
    using ToolOffsets = std::array<std::array<double, 6>, 9>;

    // What the page asks of others; each optional.
    struct Hooks {
        // The teaching page's target fields back to the selected record.
        std::function<void()> rollbackTeachTargetWidget;
        // The speed or pitch look of the value label and radio buttons.
        std::function<void(bool pitch)> valueLabelLook;
        // Tool n picked in the tool chooser.
        std::function<void(int tool)> openTool;
    };

    // `engine` may be null (no controller): the page then only keeps the tool
    // offsets. `history` may be null.
    JogPage(Frame &frame, JogEngine *engine, History *history, Hooks hooks = {});
    ~JogPage() override;

    JogEngine *engine() const { return engine_; }
    // Wires the page's widgets to the engine.
    void JOG_init();

    // The offsets the tool dialog edits, loaded from the working copy.
    ToolOffsets &toolOffsets() { return tool_offset; }
    // One operation-history line: the three words joined by blanks, stamped
    // with the pendant clock.
    void set_jog_History(const QString &keyword1, const QString &keyword2, const QString &keyword3);

    // Speed or pitch mode from `tchSpdBtn` / `tchPchBtn`.
    void Teach_spdradiobutton_clicked();
    // The move-kind pairs: the clicked pair leads, the other follows.
    void Teach_dialradiobutton_clicked();
    void Teach_dialradiobutton_clicked_2();
    // The teaching page's coordinate choice: the motion kind, and in pitch
    // mode the slider shows that kind's pitch.
    void coordinateChanged(bool cartesian);
    // The mode last chosen on a jog tab (pitch: true).
    bool lastPitchMode() const { return engine_ && engine_->lastPitchMode(); }

    // --- Target list ----------------------------------------------------------------
    // Appends a row, every cell centred; false when the list is full.
    static bool appendTargetRow(QTableWidget *table, const QStringList &cells);
    // Every row, eleven texts each.
    QVector<QStringList> targetRows() const;
    void Teach_add_target_tchReplacePage();
    void Teach_up_target();
    void Teach_down_target();
    void Teach_remove_target();
    void Teach_target_list_clear();

    // --- Choosers -----------------------------------------------------------------
    void Sel_Posture_clicked(int mode);
    void Sel_Tool_clicked(int mode);
    void Teach_UseCC_changed();
    // Presets, places and shows the crossover-counter dialog the window loaded.
    void Show_CC(QWidget *form);
    // `mode` names a button such as "J3_F"; its joint's three act as one group.
    void CC_Btn_clicked(QWidget *form, const QString &mode);
    void Apply_CC(QWidget *form);

    // The target fields and the crossover-counter switch as they stand.
    JogEngine::TargetInput targetInput() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The confirmations of a hold, from its press to its release.
    void startConfirming();
    void stopConfirming();
    // Press and release of a hold-to-run button, with the hold confirmed between them.
    void connectHold(QAbstractButton *b, std::function<void()> pressed, std::function<void()> released);
    // A widget of the form by name, found once (the form is large and a
    // press must not walk it).
    template <class T> T *widget(const char *name) const;
    // One history line, stamped with the pendant clock.
    void record(const QString &text);
    bool useCC() const;
    bool toolSelected() const;
    void connectEngine();
    void showArmed(int waitFlag, bool armed);
    void showTargetFields(bool joints, const QStringList &texts);
    void applyValueLabelLook(bool pitch);
    // Sets the slider to the pitch range and value of the motion kind.
    void showPitch(bool cartesian);
    // The pair `lin`/`ptp` leads: the checked one's partner in the other pair follows.
    void followMoveKind(const char *lin, const char *ptp, const char *otherLin, const char *otherPtp);
    void selectRow(int row);
    // A hold button's press and release, guarded so that a failure ends the
    // handler, never the program.
    void hold(const char *name, const std::function<void()> &pressed, const std::function<void()> &released);

    Frame &frame_;
    JogEngine *engine_;
    History *history_;
    Hooks hooks_;
    QTimer confirmTimer_;
    // The vibration and buzzer alert pauses between its steps: sounded here, off the screen's thread.
    QThreadPool alertPool_;
    ToolOffsets tool_offset{};
    mutable std::map<std::string, QPointer<QObject>> widgets_;
};
