// Tool offsets on the style object: loading the file's offsets into the jog
// page, defining a tool on the controller, the tool dialog and the
// write-back of confirmed offsets into the teach file.
#include "ui/style.h"

#include "link/err.h"
#include "link/rblib3.h"
#include "model/history.h"
#include "motion/jog_reply.h"
#include "platform/log.h"
#include "teach/teach_file_link.h"
#include "teach/teach_page.h"
#include "teach/temp_teach_data.h"
#include "teach/tool_offsets.h"
#include "teach/working_copy.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>

#include <array>
#include <optional>

namespace {

// The order is the order of the six numbers in an offset: X, Y, Z, then Rz, Ry, Rx.
// Teach_Tool_Set_Open fills the fields by this index, TchToolSetOK_clicked reads them back by it,
// and defineTool passes elements 0 to 5 on to settool, so swapping two names would put a value on
// the wrong axis.
const char *const kToolFields[6] = {"TchToolX",  "TchToolY",  "TchToolZ",
                                    "TchToolRz", "TchToolRy", "TchToolRx"};

void warn(const char *where, const std::exception &e) { qCWarning(lcUi).noquote() << where << e.what(); }

} // namespace

// Builds the dialog hidden. If the form cannot be loaded toolw stays null, which is why the
// methods that open, confirm or cancel test it first.
void Style_sheet::loadToolDialog() {
    toolw = ui::loadForm(QStringLiteral("Tool_Setting_Box.ui"), ow);
    if (!toolw) return;
    toolw->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::FramelessWindowHint |
                          Qt::WindowStaysOnTopHint);
    toolw->setWindowModality(Qt::ApplicationModal);
    toolw->hide();
    if (auto *ok = toolw->findChild<QAbstractButton *>(QStringLiteral("TchToolSetOK")))
        QObject::connect(ok, &QAbstractButton::clicked, toolw, [this] { TchToolSetOK_clicked(); });
    if (auto *cancel = toolw->findChild<QAbstractButton *>(QStringLiteral("TchToolSetCancel")))
        QObject::connect(cancel, &QAbstractButton::clicked, toolw, [this] { TchToolSetCancel_clicked(); });
    // The offsets are typed on the numeric keypad the window's event filter opens.
    for (const char *name : kToolFields)
        if (auto *field = toolw->findChild<QWidget *>(QLatin1String(name))) frame.routeTouches(field);
}

// Refreshes toolOffsets from the working copy's tool table. Without a copy or a table it returns
// false and leaves toolOffsets as it was; the callers that go on to define a tool stop there.
bool Style_sheet::loadToolOffsets() {
    const std::shared_ptr<tempTeachData> td = workingCopy ? workingCopy->get() : nullptr;
    if (!td || !td->get_dfTool()) return false;
    tooloffsets::load(*td->get_dfTool(), toolOffsets);
    return true;
}

// A missing client or an exception is turned into an array shaped like a controller reply, {false,
// 99, 1}, so callers judge every result with jogreply::accepted and err::message alone. n indexes
// toolOffsets unchecked here: callers must have tested its range.
pyjson::Value Style_sheet::defineTool(int n) {
    const auto rb = hooks.client ? hooks.client() : nullptr;
    if (!rb) return pyjson::Value::array({false, 99, 1});
    const tooloffsets::Offset &o = toolOffsets[static_cast<std::size_t>(n)];
    pyjson::Value defined;
    try {
        rb->acq_permission();
        // The controller is switched to tool 0 before tool n is redefined.
        rb->changetool(0);
        defined = rb->settool(n, o[0], o[1], o[2], o[3], o[4], o[5]);
        rb->changetool(n);
        rb->rel_permission();
    } catch (const std::exception &e) {
        warn("tool definition:", e);
        return pyjson::Value::array({false, 99, 1});
    }
    return defined;
}

// Tool 0 is only selected, never defined, so no offsets are needed. A failure is logged and not
// shown.
void Style_sheet::Teach_Tool_Set_None() {
    if (auto rb = hooks.client ? hooks.client() : nullptr) {
        try {
            rb->acq_permission();
            rb->changetool(0);
            rb->rel_permission();
        } catch (const std::exception &e) {
            warn("changetool:", e);
        }
    }
    setToolText(0);
}

// Shows the refusal itself, so callers just return on false. 1 and kMaxTool pass; 0 is refused, so
// Teach_Tool_Set_Open has to handle it before asking.
bool Style_sheet::toolInRange(int n) {
    if (n >= 1 && n <= tooloffsets::kMaxTool) return true;
    // A teach file has offsets for tools 1 to 8 only; anything else would
    // define a tool the file cannot describe.
    frame.messages().Popup_MsgBox(QStringLiteral("ERR!"),
                                  QStringLiteral("Tool %1 does not exist: tools are numbered 1 to %2.")
                                      .arg(n)
                                      .arg(tooloffsets::kMaxTool));
    return false;
}

// Defines the tool straight from the teach file, without the dialog. The range is tested first, so
// a bad number is reported even when no file is held.
void Style_sheet::Teach_Tool_Set_Load(int n) {
    if (!toolInRange(n) || !loadToolOffsets()) return;
    const pyjson::Value r = defineTool(n);
    if (!jogreply::accepted(r))
        qCWarning(lcUi).noquote() << "settool" << n << "refused:" << QString::fromStdString(err::message(r));
}

void Style_sheet::Teach_Tool_Set_Open(int n) {
    if (n == 0) {
        loadToolOffsets();
        toolNo = 0;
        Teach_Tool_Set_None();
        return;
    }
    if (!toolInRange(n) || !loadToolOffsets() || !toolw) return;
    // The OK slot gets no argument, so the tool number is kept here, once the checks above have
    // passed.
    toolNo = n;
    if (auto *label = toolw->findChild<QLabel *>(QStringLiteral("TchToolNoLbl")))
        label->setText(QStringLiteral("Tool %1 Offset").arg(n));
    // The fields are filled from offsets just reloaded from the table, so values typed earlier and
    // then cancelled do not come back.
    const tooloffsets::Offset &o = toolOffsets[static_cast<std::size_t>(n)];
    for (std::size_t i = 0; i < 6; ++i)
        if (auto *field = toolw->findChild<QLineEdit *>(QLatin1String(kToolFields[i])))
            field->setText(tooloffsets::fieldText(o[i]));
    // Qt::Window makes the dialog a window of its own, so these are screen coordinates and not a
    // place inside the parent.
    toolw->setGeometry(510, 270, 260, 320);
    toolw->show();
    toolw->raise();
}

// Parses, defines the tool on the controller, then writes the file. A failed parse or a refused
// tool returns with the dialog still open, so the operator can correct the values.
void Style_sheet::TchToolSetOK_clicked() {
    const int n = toolNo;
    if (!toolw || n < 1 || n > tooloffsets::kMaxTool) return;
    setToolText(n);
    std::array<QString, 6> texts;
    for (std::size_t i = 0; i < 6; ++i)
        if (auto *field = toolw->findChild<QLineEdit *>(QLatin1String(kToolFields[i])))
            texts[i] = field->text();
    const std::optional<tooloffsets::Offset> values = tooloffsets::parseFields(texts);
    if (!values) {
        frame.messages().Popup_MsgBox(QStringLiteral("Message"),
                                      QStringLiteral("Every offset must be a number."));
        return;
    }
    // Stored before the call because defineTool reads toolOffsets, not the fields. If the tool is
    // refused, the next opening replaces these values from the table.
    toolOffsets[static_cast<std::size_t>(n)] = *values;
    const pyjson::Value defined = defineTool(n);
    if (!jogreply::accepted(defined)) {
        // The file keeps the offsets the controller still has.
        frame.messages().Popup_MsgBox(QStringLiteral("ERR!"), QString::fromStdString(err::message(defined)));
        return;
    }
    record(History::eventText(QStringLiteral("tool"), QStringLiteral("Changed to"), QString::number(n)));
    // A failed save is reported inside saveToolOffsets; the dialog closes either way, as the
    // controller has accepted the tool by now.
    saveToolOffsets();
    toolw->close();
}

void Style_sheet::saveToolOffsets() {
    const std::shared_ptr<tempTeachData> td = workingCopy ? workingCopy->get() : nullptr;
    if (!td || !td->get_dfTool()) return;
    std::shared_ptr<TeachTable> table = td->get_dfTool();
    const int last = tooloffsets::store(toolOffsets, *table);
    qCInfo(lcUi).noquote() << QStringLiteral("row=%1,dfTool=%2")
                                  .arg(last)
                                  .arg(QString::fromStdString(pyjson::dumps(table->toRecords())));
    try {
        td->set_dfTool(table);
        td->ztf().writeDataFrame();
    } catch (const std::exception &e) {
        // Nothing is uploaded: the controller keeps the file the pendant last saved.
        warn("tool offsets not saved:", e);
        frame.messages().Popup_MsgBox(QStringLiteral("ERR!"), teachpage::saveFailedMessage(e.what()));
        return;
    }
    // Reached only after the write has succeeded, so the hook never announces a file that was not
    // saved.
    if (hooks.fileSaved) hooks.fileSaved();
}

void Style_sheet::TchToolSetCancel_clicked() {
    if (toolw) toolw->close();
}

void Style_sheet::setToolText(int n) {
    if (auto *tool = ow->findChild<QLineEdit *>(QStringLiteral("Tch_Select_Tool")))
        tool->setText(teachpage::toolText(n));
}
