// The eighteen buttons of a crossover-counter form (`J1_F`, `J1_0`, `J1_1`
// ... `J6_1`, three per joint): presetting them from a multiturn text's
// digits, reading the digits back, and the one-of-three rule per joint. The
// jog page's dialog and the teach data viewer's picker share the button names.
#pragma once

#include "motion/jog_core.h"

#include <QString>

class QWidget;

namespace ccform {

// Unchecks all eighteen, then checks each joint's button of its digit; an
// unset joint keeps none checked.
void preset(QWidget *form, const jogcore::CcDigits &digits);
// Each joint's digit from whichever of its buttons is checked (F first, then
// 0, then 1); unset when none is.
jogcore::CcDigits read(QWidget *form);
// `button` names one of the eighteen: it is checked and the other two of its
// joint are unchecked. Other names change nothing.
void pick(QWidget *form, const QString &button);
// What the operator is told when a joint has no choice, so no value forms.
QString incompleteText();

} // namespace ccform
