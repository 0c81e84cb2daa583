// Values of the style module that other threads and modules read: the servo
// state the availability refresh follows and the identified robot model.
// Plain values, no widgets, so the model environments can use them too.
#pragma once

#include <QString>

#include <atomic>

namespace style {

// Servo power as the status feed last reported it.
extern std::atomic<bool> isServoOn;
// -1 until the status feed has handled its first record, then 0.
extern std::atomic<int> ServoFlag;
void setServo(bool val);
// Model code set by Activate_JogBtn; empty until then.
QString MODEL();
void setMODEL(const QString &code);

} // namespace style

namespace ui {

// The property naming a label's picture file (a path as the form gives it),
// decoded only while the label is on screen. The model environments switch
// pictures through it too.
inline constexpr char kPictureFile[] = "pictureFile";

} // namespace ui
