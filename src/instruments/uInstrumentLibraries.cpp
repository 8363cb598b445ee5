// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uInstrumentLibraries.h"

#include <alsa/asoundlib.h>
#include <qcustomplot.h>

TLibraryList InstrumentLibraries()
{
    // QCustomPlot is linked as built: its header's version is the one in the program.
    return {{"QCustomPlot", QCUSTOMPLOT_VERSION_STR}, {"ALSA", snd_asoundlib_version()}};
}
