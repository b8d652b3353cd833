"""Reads or writes xBase tables with python3-dbf and python3-dbfread for the
peer tests. Prints one line per record: a deleted mark (* or blank), then each
field in canonical form, separated by tabs:
  C, M  text without trailing blanks      D  YYYYMMDD or empty
  L     T, F or empty                      N  the number with 4 decimals or empty
Usage: peer_tables.py dbfread|dbf TABLE   or   peer_tables.py write TABLE
"""
import datetime
import sys


def canonical(value, kind):
    if value is None:
        return ""
    if kind in "CM":
        if isinstance(value, bytes):
            value = value.decode("cp1252")
        return str(value).rstrip()
    if kind == "D":
        return value.strftime("%Y%m%d") if value else ""
    if kind == "L":
        if value is True or value == True:  # noqa: E712 (dbf.Logical compares equal)
            return "T"
        if value is False or value == False:  # noqa: E712
            return "F"
        return ""
    if kind in "NF":
        return "%.4f" % float(value)
    return str(value)


def read_dbfread(path):
    import dbfread
    table = dbfread.DBF(path, load=True, ignore_missing_memofile=False)
    kinds = [f.type for f in table.fields]
    for deleted, records in (("*", table.deleted), (" ", table.records)):
        for record in records:
            print(deleted + "\t" + "\t".join(canonical(v, k) for v, k in zip(record.values(), kinds)))


def read_dbf(path):
    import dbf
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    kinds = [table.field_info(name).field_type for name in table.field_names]
    kinds = [chr(k) if isinstance(k, int) else str(k)[0] for k in kinds]
    for record in table:
        mark = "*" if dbf.is_deleted(record) else " "
        print(mark + "\t" + "\t".join(canonical(record[i], k) for i, k in enumerate(kinds)))
    table.close()


def write(path):
    import dbf
    table = dbf.Table(path, "NAME C(20); NOTES M; DAY D; SENT L; PAGES N(5,0); COST N(8,2)", dbf_type="fp")
    table.open(dbf.READ_WRITE)
    table.append(("Smith & Co", "Quarterly report, 3 pages.", datetime.date(2024, 3, 15), True, 3, 1.25))
    table.append(("ACME Corp", "Long memo " * 40, datetime.date(2023, 12, 31), False, 250, -2.75))
    table.append(("", "", None, None, None, None))
    table.append(("Gamma", "Leap day fax.", datetime.date(2024, 2, 29), True, 0, 0))
    table.close()


if __name__ == "__main__":
    {"dbfread": read_dbfread, "dbf": read_dbf, "write": write}[sys.argv[1]](sys.argv[2])
