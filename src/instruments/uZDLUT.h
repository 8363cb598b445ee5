// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <memory>
#include <string>
#include <vector>

#include "formula/UCalculate.h"
#include "formula/udynamicfunctions.h"
#include "instruments/uLUTTable.h"
#include "instruments/uZDKit.h"

// A lookup table: loads a two-column table file at every compile and offers it to
// all formulas as a function of one argument named after the instrument.
class TZDLUT final : public TZDKit<TZDLUT>, public ILUTFunction
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDLUT(QWidget *owner);

public:
    ~TZDLUT() override;

    void NameChanged() override;
    void PanelResize() override;
    TCompileState CompileState() const override;

    // Loads, checks and indexes the table; the formula manager offers the name of a
    // valid table with a name.
    bool PrepareLUT() override;
    TDynaFunctionDefins *LUTFunction() override { return FuncDef.get(); }

    // The three steps of PrepareLUT; the value view uses the first two as well.
    bool LoadLutFile();
    bool CheckAscending();
    void BuildFastIndex();
    // The function formulas call: reads only what the last PrepareLUT built. NaN
    // while a large table is still being read.
    double Lookup(double x) const;

    static constexpr const char *RecordTag = "ZDLUT";
    static constexpr int32_t ClassTypeNumber = 18;
    static constexpr const char *ClassTypeString = "ZDLUT";
    static void DescribeListing(TZDListing<TZDLUT> &b);
    static void DescribeRecord(TZDRecord<TZDLUT> &r);

    void SetFileName(const std::string &name);
    void SetShowDenom(bool on);
    void SetInterpolate(bool on);
    void SetHideInRun(bool on);
    // The caption of the value view: reloads and checks the file first (a large
    // one only in the background, at the next compile).
    std::string TableCaption();

    // Files larger than this are read on a thread of their own: the window goes on,
    // the table says "wird geladen", and its function gives NaN until it is read.
    static constexpr std::uintmax_t LoadInBackgroundAbove = 1 << 20;
    // Rows a table may hold; more are refused with a status saying so.
    size_t RowLimit = LUTMaxRows;
    bool Loading() const { return m_load != nullptr; }

    static QImage LUTPicture();

    QLabel *CaptionLabel = nullptr;
    QLabel *FileLabel = nullptr;
    QLabel *Icon = nullptr;
    bool ShowDenom = true;
    std::vector<double> XValues;
    std::vector<double> YValues;
    std::string FileName;
    std::string Status;
    bool Interpolate = false;
    bool Valid = false;
    // The rows, flag and fast index formulas read, as of the last PrepareLUT.
    TLUTTable Table;
    std::unique_ptr<TDynaFunctionDefins> FuncDef;

private:
    struct TBackgroundLoad;
    // The file as it was read: a large table unchanged on disk is not read again.
    struct TFileKey
    {
        std::string Path;
        std::uintmax_t Size = 0;
        int64_t Stamp = 0;
        bool operator==(const TFileKey &) const = default;
    };

    void showFileName();
    // A regular file above LoadInBackgroundAbove, with its size.
    bool largeFile(const std::string &name, std::uintmax_t &size) const;
    // Sets Status for a failed read and returns false.
    bool readFailed(TLUTRead result);
    bool startLoad(const TFileKey &key);
    void finishLoad(uint64_t generation);
    void cancelLoad();

    std::unique_ptr<TBackgroundLoad> m_load;
    uint64_t m_loadGeneration = 0; // tells a finished load from one begun after it
    TFileKey m_loaded; // the large table in Table, if any
};
static_assert(TZDLUT::ClassTypeNumber == LUTTypeNumber,
              "the formula manager finds lookup tables by their type number");
