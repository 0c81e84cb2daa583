/*
 * Turns the (group, code) pair of a refused command into a text for the operator. The overload for
 * a result list checks the list's shape, takes the two codes out of it and hands them to the
 * overload for a pair, which searches the table. Both end in a made-up "Unknown error" text when
 * the search or the check fails, so a caller gets a readable string for unexpected codes and odd
 * values as well.
 */
#include "err.h"

#include "platform/pyjson.h"

#include <cmath>

namespace err {

// Being a map, the table is searched by key, so the order of the rows has no effect on a lookup.
// Each pair may appear once only: of two rows with the same key, one would be dropped without any
// message from the compiler. The map is filled during static initialisation, so static
// initialisers in other source files must not rely on it. It is visible to them only through the
// `extern` declaration in err.h, since a const at namespace scope is otherwise private to its
// source file.
const std::map<ErrKey, ErrRow> _errcode = {
    {{1, 1}, {"Unable to allocate memory.", "", 4}},
    {{1, 2}, {"Invalid descriptor", "", 4}},

    {{2, 1}, {"Unable to connect to external device.", "", 4}},
    {{2, 2}, {"Invalid command (CMD) key", "", 4}},
    {{2, 3}, {"Invalid code data type", "", 4}},
    {{2, 4}, {"Program is out of range.", "", 4}},
    {{2, 5}, {"Invalid parameter key", "", 4}},
    {{2, 6}, {"Invalid parameter data type", "", 4}},
    {{2, 7}, {"Invalid data format", "", 4}},
    {{2, 8}, {"Invalid parameter array type", "", 4}},

    {{3, 0}, {"No error", "", 0}},
    {{3, 1}, {"Robot operation not permitted.", "", 4}},
    {{3, 2}, {"Parameter out of range.", "", 4}},
    {{3, 3}, {"Invalid parameters", "", 4}},
    {{3, 4}, {"Unable to change parameters.", "", 4}},
    {{3, 10}, {"Robot motion planning error", "", 4}},
    {{3, 11}, {"Position is outside of robot joint's moving ranges.", "", 4}},
    {{3, 12}, {"Unreachable point error", "", 4}},
    {{3, 13}, {"Exceeded robot joint's moving ranges during operations.", "", 4}},
    {{3, 14}, {"Exceeded robot joint's maximum speed.", "", 4}},
    {{3, 15}, {"Emergency Stop \n(or Enable Switch disabled) ", "", 1}},
    {{3, 16}, {"Paused", "", 1}},
    {{3, 17}, {"Command (CMD) error occurred during operation.", "", 4}},
    {{3, 18}, {"unable to obtain authorization for robot operation.", "", 4}},
    {{3, 19}, {"CommandList buffer overflow", "", 3}},
    {{3, 20}, {"Unable to save parameter.", "", 4}},
    {{3, 21}, {"Unable to stop within specified time.", "", 4}},
    {{3, 22}, {"Unable to calculate pulse offset", "", 4}},
    {{3, 23}, {"Number of motion CMD overflow", "", 4}},
    {{3, 24}, {"No force sensor", "", 1}},
    {{3, 25}, {"No response from force sensor", "", 4}},
    {{3, 26}, {"Frame error 1 with force sensor", "", 4}},
    {{3, 27}, {"Frame error 2 with force sensor", "", 4}},
    {{3, 28}, {"Invalid data from force sensor", "", 4}},
    {{3, 29}, {"Unknown status of force sensor", "", 4}},
    {{3, 30}, {"Invalid gain of force sensor", "", 4}},
    {{3, 31}, {"Joint buffer is full", "", 4}},
    {{3, 32}, {"Unable to access shared memory", "", 4}},
    {{3, 33}, {"Unable to map shared memory", "", 4}},
    {{3, 34}, {"(Reserved)", "", 4}},
    {{3, 35}, {"User home position is not defined.", "", 4}},
    {{3, 36}, {"(Reserved)", "", 4}},
    {{3, 37}, {"Motion command exceeded speed limit.", "", 4}},
    {{3, 99}, {"Robot control system error", "", 5}},

    {{4, 1}, {"Invalid data type", "", 4}},
    {{4, 2}, {"Parameter out of range", "", 4}},
    {{4, 3}, {"Invalid parameter key", "", 4}},
    {{4, 4}, {"Invalid parent object", "", 4}},
    {{4, 5}, {"Exceeded the operable range.", "", 4}},
    {{4, 6}, {"Communication error with the robot manipulator.", "", 4}},
    {{4, 7}, {"Unable to initialize the robot.", "", 4}},
    {{4, 8}, {"File not found.", "", 4}},
    {{4, 9}, {"Unable to execute a robot program in Teaching mode.", "", 4}},
    {{4, 10}, {"Robot operation not permitted.", "", 4}},
    {{4, 11}, {"Index out of range", "", 4}},
    {{4, 12}, {"Key not found.", "", 4}},
    {{4, 13}, {"Unable to access shared memory", "", 4}},
    {{4, 14}, {"Too many argument", "", 4}},
    {{4, 15}, {"Data length is too much", "", 4}},
    {{4, 16}, {"Invalid points at Area_Box, same position.", "", 4}},
    {{4, 17}, {"(ForceSensor) Unable to set zero offset", "", 4}},
    {{4, 18}, {"(ForceSensor) Unable to read data", "", 4}},
    {{4, 19}, {"Communication error", "", 4}},
    {{4, 20}, {"Invalid Points at Area_Box, determinant equals 0", "", 4}},
    {{4, 21}, {"Unable to start user program in error state", "", 4}},
    {{4, 22}, {"Unable to start user program in invalid mode", "", 4}},
    {{4, 23}, {"Unable to register to System manager", "", 4}},
    {{4, 24}, {"sleep api must be called in main thread", "", 4}},
    {{4, 25}, {"hook api must be called in main thread", "", 4}},
    {{4, 26}, {"Teachdata is already opened.", "", 4}},
    {{4, 27}, {"Unable to open during Teach mode.", "", 4}},
    {{4, 28}, {"teach_data is too old! Please convert it.", "", 4}},
    {{4, 29}, {"unsupported teachdata version!", "", 4}},
    {{4, 30}, {"teach_data is not opened.", "", 4}},
    {{4, 31}, {"teach_data is not opened with R/W.", "", 4}},
    {{4, 32}, {"Invalid file name.", "", 4}},
    {{4, 33}, {"teach_data is already opened by another process.", "", 4}},
    {{4, 34}, {"Upgrade is not needed.", "", 4}},
    {{4, 35}, {"Invalid teach_data format", "", 4}},
    {{4, 36}, {"Unable to open file", "", 4}},
    {{4, 37}, {"Unable to R/W open file", "", 4}},
    {{4, 38}, {"Unable to use RobSys class with qx90Robot class", "", 4}},
    {{4, 98}, {"Unprocessed error", "", 4}},
    {{4, 99}, {"Unprocessed error", "", 5}},

    {{5, 1}, {"Emergency stop", "", 4}},
    {{5, 2}, {"Stopped by the terminate instruction.", "", 4}},
    {{5, 3}, {"Error in the robot control program.", "", 4}},
    {{5, 4}, {"Error in the system program.", "", 4}},
    {{5, 5}, {"ABS lost", "", 4}},
    {{5, 6}, {"Timeout in emergency stop process", "", 4}},
    {{5, 7}, {"Stopped by force sensor detection.", "", 4}},
    {{5, 99}, {"Unprocessed error", "", 4}},
};

// The lookup uses find() because the table is const, and operator[], which would add an empty row
// for an unknown pair, cannot be used on it.
std::string message(int group, int code) {
    auto it = _errcode.find({group, code});
    if (it != _errcode.end()) return it->second.message;
    // Both numbers go into the text so that the operator can still report them: (99, 1) gives
    // "Unknown error (group 99, code 1)".
    return "Unknown error (group " + std::to_string(group) + ", code " + std::to_string(code) + ")";
}

// The first element is not looked at, so the caller must already know that the command failed.
// [false, 3, 2] gives "Parameter out of range.", while a successful list whose next two elements
// are numbers would be read as codes too.
std::string message(const pyjson::Value &result) {
    // The order of the tests matters: the size is known to cover indexes 1 and 2 before they are
    // read, and both are known to be numbers before asDouble() is called.
    if (result.isArray() && result.size() >= 3 && result[1].isNumber() && result[2].isNumber()) {
        const double g = result[1].asDouble(), c = result[2].asDouble();
        // Codes are small integers; anything else cannot be a key of the table.
        auto smallInt = [](double v) { return std::isfinite(v) && std::abs(v) < 1e6 && v == std::trunc(v); };
        // The casts come after the check, because converting a NaN or a double beyond the range of
        // int is undefined in C++. A code that arrives as 3.0 is accepted as 3, whereas 3.5 falls
        // through to the text below.
        if (smallInt(g) && smallInt(c)) return message(static_cast<int>(g), static_cast<int>(c));
    }
    // The whole value is written out, so a plain false or a list that is too short can still be
    // recognised in the message.
    return "Unknown error (" + pyjson::dumps(result) + ")";
}

} // namespace err
