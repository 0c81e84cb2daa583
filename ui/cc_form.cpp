/*
 * Handles the three-way choice per joint by building each button's object name from joint and
 * digit. preset and pick both set a joint through checkOnly, and read looks the same names up
 * again, passing over buttons the form lacks. Joints count from 0 in the code and from 1 in the
 * names.
 */
#include "ui/cc_form.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QWidget>

namespace ccform {

namespace {

const char kDigits[3] = {'F', '0', '1'};

QAbstractButton *button(QWidget *form, std::size_t joint, char digit) {
    return form->findChild<QAbstractButton *>(
        QStringLiteral("J%1_%2").arg(joint + 1).arg(QLatin1Char(digit)));
}

void checkOnly(QWidget *form, std::size_t joint, char digit) {
    for (char d : kDigits)
        if (QAbstractButton *b = button(form, joint, d)) {
            // Goes first, because setChecked is ignored on a button that is not checkable.
            b->setCheckable(true);
            b->setChecked(d == digit);
        }
}

} // namespace

void preset(QWidget *form, const jogcore::CcDigits &digits) {
    if (!form) return;
    for (std::size_t joint = 0; joint < 6; ++joint)
        checkOnly(form, joint, digits[joint]);
}

jogcore::CcDigits read(QWidget *form) {
    jogcore::CcDigits digits{};
    if (!form) return digits;
    for (std::size_t joint = 0; joint < 6; ++joint)
        for (char d : kDigits) {
            const QAbstractButton *b = button(form, joint, d);
            if (b && b->isChecked()) {
                digits[joint] = d;
                break;
            }
        }
    return digits;
}

void pick(QWidget *form, const QString &name) {
    static const QRegularExpression kName(QStringLiteral("^J([1-6])_([F01])$"));
    const QRegularExpressionMatch m = kName.match(name);
    if (!form || !m.hasMatch()) return;
    // "J3_0" gives joint index 2 and digit '0'; the pattern has already limited the number to 1 to
    // 6.
    checkOnly(form, static_cast<std::size_t>(m.captured(1).toInt() - 1), m.captured(2).at(0).toLatin1());
}

QString incompleteText() { return QStringLiteral("Choose F, 0 or 1 for every joint."); }

} // namespace ccform
