#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source folder includes a folder above it, or when the Qt-free
# layers (core, formula and the port library without its interface page)
# include Qt. Dependencies point one way:
#   core <- qtedge, formula <- ports <- instruments <- sheets, views <- properties, files <- app
cd "$(dirname "$0")/../src" || exit 2

rank() {
    case "$1" in
        core) echo 0 ;; qtedge|formula) echo 1 ;; ports) echo 2 ;; instruments) echo 3 ;;
        sheets|views) echo 4 ;; properties|files) echo 5 ;; app) echo 6 ;;
        *) echo 99 ;;
    esac
}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
inc='^[[:space:]]*#[[:space:]]*include[[:space:]]*'

for dir in */; do
    dir=${dir%/}
    own=$(rank "$dir")
    grep -nE "$inc\"[A-Za-z_]+/" "$dir"/*.h "$dir"/*.cpp 2>/dev/null |
    while IFS= read -r hit; do
        target=$(printf '%s\n' "$hit" | sed -E 's/.*include[[:space:]]*"([A-Za-z_]+)\/.*/\1/')
        [ "$target" = "$dir" ] && continue
        [ "$(rank "$target")" -ge "$own" ] &&
            echo "layer violation: $hit ($dir may not include $target)"
    done >>"$out"
done

# Qt-free sources: all of core and formula, and the files of the zd_ports library.
ports_files=$(sed -n '/add_library(zd_ports STATIC/,/)/p' ports/CMakeLists.txt |
              tr ' ' '\n' | grep -E '\.(h|cpp)$' | sed 's|^|ports/|')
for f in core/*.h core/*.cpp formula/*.h formula/*.cpp $ports_files; do
    grep -nE "$inc<Q" "$f" | sed "s|^|Qt in a Qt-free layer: $f:|" >>"$out"
done

# Two wiring styles only: a lower layer gets its collaborators passed in (constructor or
# a setter of the object) or calls up through a small interface, and widgets signal
# their controllers. So no header declares a free function that installs an interface
# or a hook process-wide, and no class keeps a std::function member as wiring. Those
# that stay are listed here as file:name.
allowed='
instruments/uZDControls.h:SetZDHost
instruments/uZDControls.h:SetZDEditHooks
instruments/uListingDesc.h:SetListingRefreshHook
instruments/uListingDesc.h:GetText
instruments/uListingDesc.h:SetText
instruments/uListingDesc.h:GetBool
instruments/uListingDesc.h:SetBool
instruments/uListingDesc.h:GetInt1
instruments/uListingDesc.h:SetInt1
instruments/uListingDesc.h:GetReal1
instruments/uListingDesc.h:SetReal1
instruments/uListingDesc.h:GetColor
instruments/uListingDesc.h:SetColor
instruments/uListingDesc.h:GetFont
instruments/uListingDesc.h:SetFont
instruments/uListingDesc.h:GetIndex
instruments/uListingDesc.h:SetIndex
instruments/uListingDesc.h:GetArrays
instruments/uListingDesc.h:Enabled1
instruments/uListingDesc.h:Visible
instruments/uListingDesc.h:Get
instruments/uListingDesc.h:Set
instruments/uListingDesc.h:When
instruments/uZDKit.h:Get
instruments/uZDKit.h:Set
instruments/uZDKit.h:When
instruments/uZDKit.h:Copy
core/uFileLoader.h:ActiveFor
app/uMain.h:Set
ports/uPortUiSupport.h:Set
ports/uInterfaceSheet.h:m_deviceSource
ports/uInterfaceSheet.h:m_addressSource
'
# SetZDHost, SetZDEditHooks and SetListingRefreshHook are the instruments' last
# process-wide install points: instruments are still made by factories that are not
# told their sheet, and their lines above go when the factories are. The rest are
# descriptor accessors (entry and field get/set and conditions, the copies of an
# indexed field, the text of a translated widget, whether a record entry applies) and
# the interface page's sources of device and address lists, values handed to one
# object rather than wiring.
for f in */*.h; do
    perl -ne '
        my $f = $ARGV;
        if (/^void\s+(Set\w+)\s*\(\s*(?:const\s+)?I[A-Z]\w*\s*\*/ || /^void\s+(Set\w*Hook)\s*\(/) {
            print "$f:$1:$.: install point: $_";
        }
        if (/^\s+(?:(?:static|inline|mutable|const)\s+)*std::function</g) {
            my $depth = 1; my $rest = substr($_, pos($_));
            my $i = 0;
            for (; $i < length($rest) && $depth > 0; ++$i) {
                my $c = substr($rest, $i, 1);
                $depth++ if $c eq "<"; $depth-- if $c eq ">";
            }
            $rest = substr($rest, $i);
            if ($depth == 0 && $rest =~ /^\s*(\w+)((?:\s*,\s*\w+)*)\s*(?:=[^;()]*|\{[^;]*\})?;/) {
                print "$f:$1:$.: std::function member: $_";
            }
        }
        close ARGV if eof;
    ' "$f"
done | while IFS= read -r hit; do
    key=$(printf '%s\n' "$hit" | cut -d: -f1,2)
    printf '%s\n' "$allowed" | grep -qxF "$key" && continue
    echo "wiring: $(printf '%s\n' "$hit" | cut -d: -f1,3-)"
done >>"$out"

if [ -s "$out" ]; then
    cat "$out"
    exit 1
fi
echo "layers: ok"
