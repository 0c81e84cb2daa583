// Reader and writer of teach files: the taught positions, joint sets and
// numbers of one robot program plus its frame and tool offsets, as JSON text.
//
// Two layouts exist, chosen by the integer part of the "version" marker:
// below 100 the legacy one ("teachdata" / "baseoffset" / "tooloffset", values
// as decimal texts), 100 or more the current one ("teach_data" /
// "frame_offset" / "tool_offset", one object per record). The marker is kept
// as read and written back unchanged, so a file keeps its layout through
// every edit. Either way the data arrives as three tables with the columns of
// the current layout. The written text is byte for byte what the controller's
// Python tools write (json.dumps with indent=4).
#pragma once

#include "platform/pyjson.h"
#include "teach/teach_table.h"

#include <memory>
#include <string>

class TolvarTeachFile {
public:
    struct Data {
        pyjson::Value version;
        std::shared_ptr<TeachTable> teach;
        std::shared_ptr<TeachTable> frame;
        std::shared_ptr<TeachTable> tool;
    };

    // Names are used as given, so relative ones resolve against the current
    // working directory. An empty output name writes back to the input file.
    explicit TolvarTeachFile(std::string inFile, std::string outFile = std::string());

    // Reads the input file and keeps the marker and the three tables; the
    // returned tables are the kept ones, so a caller's edits are what the
    // next writeDataFrame saves. On any error (unreadable, not JSON, missing
    // key, marker not a number, malformed legacy entry) throws HRK_Error and
    // keeps what it had before.
    Data readDataFrame();
    // Writes the kept marker and tables to the output file in the layout the
    // marker names. The file is replaced whole or not at all: on any error
    // (a value the layout cannot hold, a failed write) HRK_Error is thrown and
    // the previous file is left as it was.
    void writeDataFrame() const;

    std::shared_ptr<TeachTable> get_dfTeachData() const { return data_.teach; }
    std::shared_ptr<TeachTable> get_dfFrameOffset() const { return data_.frame; }
    std::shared_ptr<TeachTable> get_dfToolOffset() const { return data_.tool; }
    const pyjson::Value &get_version() const { return data_.version; }
    const Data &data() const { return data_; }
    // Replaces a kept table (the tool offset page hands its table back).
    void set_dfTeachData(std::shared_ptr<TeachTable> t) { data_.teach = std::move(t); }
    void set_dfFrameOffset(std::shared_ptr<TeachTable> t) { data_.frame = std::move(t); }
    void set_dfToolOffset(std::shared_ptr<TeachTable> t) { data_.tool = std::move(t); }

    const std::string &inputFile() const { return in_; }
    const std::string &outputFile() const { return out_; }

    // The file text <-> data conversions behind read and write, without files.
    // `source` names the text in error messages.
    static Data parse(const std::string &text, const std::string &source);
    static std::string format(const Data &data);
    // True for a marker below 100; throws HRK_Error for one that is not a number.
    static bool isLegacy(const pyjson::Value &version);

    // Replaces `path` by `text`: written whole to a temporary file in the same
    // folder, flushed, then renamed into place. Throws HRK_Error (with the
    // reason) and leaves the old file untouched when anything fails.
    static void writeWholeFile(const std::string &path, const std::string &text);
    static std::string readWholeFile(const std::string &path);

private:
    std::string in_;
    std::string out_;
    Data data_;
};
