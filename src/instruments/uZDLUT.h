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
public:
    explicit TZDLUT(QWidget *owner);
    ~TZDLUT() override;

    void NameChanged() override;
    void PanelResize() override;
    void ShowCompileState() override;

    // Loads, checks and indexes the table; the formula manager offers the name of a
    // valid table with a name.
    bool PrepareLUT() override;
    TDynaFunctionDefins *LUTFunction() override { return FuncDef.get(); }

    // The three steps of PrepareLUT; the value view uses the first two as well.
    bool LoadLutFile();
    bool CheckAscending();
    void BuildFastIndex();
    // The function formulas call: reads only what the last PrepareLUT built.
    double Lookup(double x) const { return Table.Lookup(x); }

    static constexpr const char *RecordTag = "ZDLUT";
    static constexpr TZDTypeNumber ClassTypeNumber = tnLUT;
    static constexpr const char *ClassTypeString = "ZDLUT";
    static void DescribeListing(TZDListing<TZDLUT> &b);
    static void DescribeRecord(TZDRecord<TZDLUT> &r);

    void SetFileName(const std::string &name);
    void SetShowDenom(bool on);
    void SetInterpolate(bool on);
    void SetHideInRun(bool on);
    // The caption of the value view: reloads and checks the file first.
    std::string TableCaption();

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
    void showFileName();
};
