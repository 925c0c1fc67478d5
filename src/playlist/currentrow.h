#pragma once

class TextGridModel;

// Makes grid behave like a table widget when rows go away: a current row that
// now lies past the last row moves to the last row (emitting
// currentRowChanged). Rows removed above the current row leave its number as
// it is, so it then names the row that followed.
void keepCurrentRowInside(TextGridModel &grid);
