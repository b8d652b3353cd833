"""The bulk operations of tables_bench done by python3-dbf on a copy of the
same outgoing log, for the ratio tables_bench prints. Prints one line per
figure: NAME SECONDS (or rows per second for appends).
Usage: python_dbf_bench.py TABLE.DBF WORKDIR APPENDS
"""
import datetime
import os
import shutil
import sys
import time

import dbf


def copy_table(source, folder, name):
    target = os.path.join(folder, name + ".dbf")
    shutil.copyfile(source, target)
    shutil.copyfile(source[:-4] + ".FPT", os.path.join(folder, name + ".fpt"))
    return target


def date_key(record):
    day = record.datesent
    return ((day.strftime("%Y%m%d") if day else "        ") + record.timesent,)


def main():
    source, folder, appends = sys.argv[1], sys.argv[2], int(sys.argv[3])

    path = copy_table(source, folder, "pyappend")
    table = dbf.Table(path)
    table.open(dbf.READ_WRITE)
    start = time.perf_counter()
    for i in range(appends):
        table.append({"subject": "bench subject %d" % i, "sent": True,
                      "datesent": datetime.date(2024, 1 + i % 12, 1 + i % 28), "timesent": "12:00",
                      "recipient": "Recipient %d" % i, "phone": "555-0100", "pages": i % 90,
                      "lastresult": "OK", "rtfdoc": "{\\rtf1 body %d}" % i})
    elapsed = time.perf_counter() - start
    table.close()
    print("append_rows_per_second %.1f" % (appends / elapsed), flush=True)

    path = copy_table(source, folder, "pyread")
    start = time.perf_counter()
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    index = table.create_index(date_key)  # python3-dbf keeps no CDX: it must index in memory
    rows = [tuple(index[-1 - i]) for i in range(min(50, len(index)))]
    print("open_first_screen_seconds %.6f" % (time.perf_counter() - start))
    assert len(rows) == min(50, len(index))

    start = time.perf_counter()
    count = sum(1 for record in index if record.subject)
    print("full_scan_seconds %.6f" % (time.perf_counter() - start))
    table.close()

    path = copy_table(source, folder, "pypack")
    table = dbf.Table(path)
    table.open(dbf.READ_WRITE)
    start = time.perf_counter()
    table.pack()
    table.create_index(lambda r: (r.datesent or datetime.date.min,))
    table.create_index(date_key)
    table.create_index(lambda r: (r.subject.upper(),))
    table.create_index(lambda r: (r.recipient.upper(),))
    print("rebuild_seconds %.6f" % (time.perf_counter() - start))
    table.close()
    return count


if __name__ == "__main__":
    main()
