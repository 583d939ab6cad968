#pragma once

#include <string_view>

namespace listing {

/// The page's style sheet, PageStyle.css, embedded at build time: a desktop
/// table, one card per file on a phone, and plain black on white on paper.
/// The contents list is a grid of its own that scrolls when it is long,
/// folded on a phone.
std::string_view PageStyle();

/// The page's script, PageScript.js, embedded at build time: the search
/// box, the "new files only" switch and the rows near the screen, drawn
/// from the data (window.quorvaneData). The search runs through one
/// lower-case copy of all names and descriptions: the longest word is
/// looked for in the whole text at once, the others in each line it hits.
/// It starts at once on every change and works in slices, so that typing
/// never waits for it and a newer search ends an older one. Both the search
/// and the switch are read from the address (#q=words&new=1) and written
/// back to it, so that a search can be linked; #area-N opens an area.
/// Without the script the form stays hidden and the rows in the markup
/// show.
std::string_view PageScript();

}  // namespace listing
