"""Reads an xBase table with python3-dbf for the end-to-end suite: one line
per record, the deleted mark ("*" or blank) and then the named fields,
separated by "|". Text and memo fields lose their trailing blanks (memo line
breaks become "\\n"), dates print as YYYYMMDD, logicals as T or F, numbers
as integers when whole.
Usage: read_table.py TABLE FIELD...
"""
import sys

import dbf


def text(value):
    if value is None:
        return ""
    if isinstance(value, bool) or value is True or value is False:
        return "T" if value else "F"
    if isinstance(value, bytes):
        value = value.decode("cp1252")
    if hasattr(value, "strftime"):
        return value.strftime("%Y%m%d")
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return str(int(value)) if value.is_integer() else str(value)
    if isinstance(value, str):
        return value.rstrip().replace("\r", "").replace("\n", "\\n")
    if value == True:  # noqa: E712 (dbf.Logical compares equal)
        return "T"
    if value == False:  # noqa: E712
        return "F"
    return str(value).rstrip()


def main():
    table = dbf.Table(sys.argv[1])
    table.open(dbf.READ_ONLY)
    for record in table:
        mark = "*" if dbf.is_deleted(record) else " "
        print(mark + "|" + "|".join(text(record[name.lower()]) for name in sys.argv[2:]))
    table.close()


if __name__ == "__main__":
    main()
