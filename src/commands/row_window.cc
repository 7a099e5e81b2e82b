/*
 * Declares the window parameters and the range error in one place, so that the commands reading a
 * window of rows describe them identically and differ only in the field list's description.
 */
#include "commands/row_window.h"

namespace tabulo {

void declareRowWindow(DescriptorRegistrar& r, const char16_t* fieldListDescription) {
  r.declareParameter(u"start",
                     u"The first row that should be returned in Result.  Valid values are from 0 "
                     u"to (Tabulo.RowCount - 1).  If you specify a value outside this range it "
                     u"will result in an error.",
                     0, kIn, kOptional, u"0", u"");
  // Unlike start, whose default is "0", count defaults to empty text, so an omitted count carries
  // no number of its own.
  r.declareParameter(u"count",
                     u"The number of rows that should be returned in Result. Valid values are "
                     u"from 1 to Tabulo.RowCount (or less, depending on the value of start).",
                     0, kIn, kOptional, u"", u"");
  r.declareParameter(u"fieldList", fieldListDescription, 0, kIn, kOptional, u"", u"");
  r.declareParameter(u"result",
                     u"A string containing a collection of fields and rows with fields separated "
                     u"by tabs and rows separated by newline characters.",
                     0, kOut, kRequired, u"", u"");
  // Declared together with the parameters it concerns, so a command that calls this helper must
  // not give code 4 another meaning.
  r.declareError(4, kBadRangeMessage);
}

}  // namespace tabulo
