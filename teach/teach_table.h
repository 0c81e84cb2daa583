// A small table of rows and named columns, the in-memory form of the teach
// data, frame offset and tool offset lists of a teach file.
//
// Each column has one type: 32-bit or 64-bit integers, reals, text, or "any"
// (cells keep whatever JSON value they were given; used when a column mixes
// kinds). Any cell may be missing. A missing real and a NaN real are the same
// thing, as the controller's tools treat them. Tables are small (the
// controller refuses programs with more than 100 teach entries), so every
// operation may scan the whole table.
#pragma once

#include "platform/pyjson.h"

#include <string>
#include <unordered_map>
#include <vector>

class TeachTable {
public:
    enum class Type { Int32, Int64, Real, Text, Any };

    TeachTable() = default;

    // One row per element of `records` (each a JSON object), one column per
    // key in order of first appearance. A key absent from some records leaves
    // missing cells; a key absent from every record gives no column. JSON null
    // and NaN read as missing. Integer columns arrive as Int64, number columns
    // with any real as Real, all-text columns as Text, anything else as Any.
    // Throws HRK_Error when `records` is not an array of objects.
    static TeachTable fromRecords(const pyjson::Value &records);
    // fromRecords one record at a time (declared below).
    class Builder;
    // One object per row, every column a key in column order; missing cells
    // become NaN. Throws HRK_Error for a cell a teach file cannot hold
    // (anything but text, integer, real, or an array of those).
    pyjson::Value toRecords() const;
    // Appends the text pyjson::dumps(toRecords(), 4) gives, as it reads when
    // the list sits `level` levels deep in a document, without building the
    // JSON values first (teach files are written this way).
    void appendRecordsText(std::string &out, int level) const;

    int rowCount() const { return rows_; }
    int columnCount() const { return static_cast<int>(cols_.size()); }
    std::vector<std::string> columns() const;
    bool hasColumn(const std::string &name) const { return index_.count(name) != 0; }
    Type columnType(const std::string &name) const; // throws HRK_Error for an absent column

    // Cell access. An absent column reads as missing everywhere.
    bool isMissing(int row, const std::string &col) const;
    // The cell as a JSON value: Int, Real, String (or any value in an Any
    // column); Null when missing.
    pyjson::Value value(int row, const std::string &col) const;
    // Integer of a number cell (reals cut toward zero, integral text parsed);
    // `fallback` when the cell is missing or holds no number.
    long long intValue(int row, const std::string &col, long long fallback = 0) const;
    // Real of a number cell; NaN when missing or not a number.
    double realValue(int row, const std::string &col) const;
    // Text of a text cell; the value's text for other kinds; empty when missing.
    std::string textValue(int row, const std::string &col) const;
    // All columns of one row, in column order; missing cells are Null.
    pyjson::Value rowObject(int row) const;

    // Sets one cell, creating the column (missing elsewhere) when absent.
    // Null and NaN make the cell missing. An integer column keeps the low bits
    // of its width; a real into an integer column turns it into a real column,
    // any other mismatch into an Any column, so no value is ever refused or cut.
    void setValue(int row, const std::string &col, const pyjson::Value &v);
    // Adds a column of missing cells (no change when it exists).
    void addColumn(const std::string &name, Type type);
    void removeColumn(const std::string &name);
    // Fills the missing cells of a column with `fill`.
    void fillMissing(const std::string &col, const pyjson::Value &fill);
    // Converts a column to `type`: integers keep the low bits of the width,
    // reals are cut toward zero, integral text is parsed. Throws HRK_Error for
    // a cell that has no value of that type (and leaves the table as it was).
    void convert(const std::string &col, Type type);

    // Row edits. appendRecord takes a JSON object; unknown keys add columns.
    int appendRow();
    int appendRecord(const pyjson::Value &record);
    void insertRow(int pos);
    void removeRow(int pos);

    // Stable sort by one column: numbers by value, text by bytes, missing last.
    void sortBy(const std::string &col, bool ascending = true);
    // A new table with these columns in this order (an absent one comes back
    // as a column of missing cells).
    TeachTable select(const std::vector<std::string> &cols) const;

    // Row iteration: for (const auto &row : table) row.value("PosX") ...
    class Row {
    public:
        Row(const TeachTable *t, int r) : t_(t), r_(r) {}
        int index() const { return r_; }
        pyjson::Value value(const std::string &col) const { return t_->value(r_, col); }
        pyjson::Value operator[](const std::string &col) const { return t_->value(r_, col); }
        long long intValue(const std::string &col, long long fallback = 0) const {
            return t_->intValue(r_, col, fallback);
        }
        double realValue(const std::string &col) const { return t_->realValue(r_, col); }
        std::string textValue(const std::string &col) const { return t_->textValue(r_, col); }
        bool isMissing(const std::string &col) const { return t_->isMissing(r_, col); }

    private:
        const TeachTable *t_;
        int r_;
    };
    class iterator {
    public:
        iterator(const TeachTable *t, int r) : t_(t), r_(r) {}
        Row operator*() const { return Row(t_, r_); }
        iterator &operator++() {
            ++r_;
            return *this;
        }
        bool operator!=(const iterator &o) const { return r_ != o.r_; }
        bool operator==(const iterator &o) const { return r_ == o.r_; }

    private:
        const TeachTable *t_;
        int r_;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, rows_); }

private:
    struct Column {
        std::string name;
        Type type = Type::Any;
        std::vector<unsigned char> present;
        std::vector<long long> ints;    // Int32, Int64
        std::vector<double> reals;      // Real
        std::vector<std::string> texts; // Text
        std::vector<pyjson::Value> any; // Any
    };

    Column &column(const std::string &name);
    const Column *find(const std::string &name) const;
    Column &ensureColumn(const std::string &name, Type type);
    void checkRow(int row) const;
    static void resize(Column &c, int rows);
    static pyjson::Value cell(const Column &c, int row);
    static void store(Column &c, int row, const pyjson::Value &v);
    static void store(Column &c, int row, pyjson::Value &&v);
    static void retype(Column &c, Type type);
    void reindex();

    int rows_ = 0;
    std::vector<Column> cols_;
    std::unordered_map<std::string, int> index_;
};

// TeachTable::fromRecords one record at a time, for records that never form
// one JSON array (a teach file's lists are streamed from its text).
class TeachTable::Builder {
public:
    // One record: its n keys and values, in order; values may be moved from.
    void add(std::string *keys, pyjson::Value *values, std::size_t n);
    TeachTable finish();

private:
    friend class TeachTable;
    template <class KeyAt, class ValueAt> void addRow(std::size_t n, KeyAt key, ValueAt value);

    TeachTable t_;
    int capacity_ = 0; // rows every column holds room for
    std::vector<unsigned char> typed_, sawNaN_;
};
