#!/usr/bin/python3
"""Reads a running program's windows the way a Linux screen reader does, through AT-SPI (pyatspi).

  atspi_reader.py tree PID [ROWS [SKIP]]
                                      the program's accessible tree as JSON on standard output:
                                      every object with its role, name, states and children;
                                      tables with their first ROWS rows (default 3) read cell by
                                      cell (text, name, column header, states) instead of children;
                                      with SKIP, the program's windows named SKIP are left out (as
                                      a node without children)
  atspi_reader.py listen PID COUNT SECONDS
                                      prints "ready", then the focus, selection and state events
                                      of the program as JSON lines, until COUNT were received or
                                      SECONDS passed; then "done"

Run under base/testing/with-atspi-bus, which starts the bus the program and this reader meet on.
"""
import json
import sys

import pyatspi
from gi.repository import GLib


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def states_of(obj):
    s = obj.getState()
    return sorted(pyatspi.stateToString(st) for st in s.getStates())


def text_of(obj):
    try:
        t = obj.queryText()
        return t.getText(0, -1)
    except NotImplementedError:
        return None


def describe_cell(table, row, col):
    cell = table.getAccessibleAt(row, col)
    if cell is None:
        return None
    header = table.getColumnHeader(col)
    return {
        "row": row,
        "col": col,
        "name": cell.name,
        "text": text_of(cell),
        "role": cell.getRoleName(),
        "header": header.name if header is not None else None,
        "states": states_of(cell),
    }


def describe(obj, rows, depth=0, skip=None):
    node = {"role": obj.getRoleName(), "name": obj.name, "states": states_of(obj)}
    if depth > 40:
        return node
    try:
        table = obj.queryTable()
    except NotImplementedError:
        table = None
    if table is not None:
        node["rowCount"] = table.nRows
        node["columnCount"] = table.nColumns
        node["cells"] = [
            describe_cell(table, r, c)
            for r in range(min(table.nRows, rows + 1))
            for c in range(table.nColumns)
        ]
        return node
    children = []
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is None:
            continue
        if depth == 0 and skip is not None and child.name == skip:
            children.append({"role": child.getRoleName(), "name": child.name, "states": states_of(child)})
        else:
            children.append(describe(child, rows, depth + 1))
    node["children"] = children
    return node


def tree(pid, rows, skip=None):
    app = find_app(pid)
    if app is None:
        print(json.dumps({"error": "no such program on the bus"}))
        return 1
    print(json.dumps(describe(app, rows, skip=skip)))
    return 0


def listen(pid, count, seconds):
    received = []
    loop_done = {"timeout": False}

    def on_event(event):
        try:
            src = event.source
            if src is None or src.get_process_id() != pid:
                return
            parent = src.parent
            entry = {
                "type": str(event.type),
                "detail1": event.detail1,
                "role": src.getRoleName(),
                "name": src.name,
                "text": text_of(src),
            }
            try:
                cell = src.queryTableCell()
                entry["row"], entry["col"] = cell.position
            except Exception:
                try:
                    idx = src.getIndexInParent()
                    t = parent.queryTable() if parent is not None else None
                    if t is not None and idx >= 0:
                        entry["row"] = t.getRowAtIndex(idx)
                        entry["col"] = t.getColumnAtIndex(idx)
                except Exception:
                    pass
            received.append(entry)
            print(json.dumps(entry), flush=True)
            if len(received) >= count:
                pyatspi.Registry.stop()
        except Exception as exc:  # a source gone meanwhile
            print(json.dumps({"type": "error", "what": str(exc)}), flush=True)

    def timeout():
        loop_done["timeout"] = True
        pyatspi.Registry.stop()
        return False

    def ready():
        # One call answered by the program itself: the bus hands the program the news of our
        # listeners before this call, so from its answer on the program sends us its events.
        app = find_app(pid)
        if app is not None:
            _ = app.childCount
        print("ready", flush=True)
        return False

    pyatspi.Registry.registerEventListener(
        on_event,
        "focus:",
        "object:state-changed:focused",
        "object:state-changed:selected",
        "object:state-changed:checked",
        "object:selection-changed",
        "object:active-descendant-changed",
    )
    GLib.timeout_add(int(seconds * 1000), timeout)
    GLib.idle_add(ready)
    pyatspi.Registry.start()
    print("done", flush=True)
    return 0


def main(argv):
    if 3 <= len(argv) <= 5 and argv[1] == "tree":
        return tree(int(argv[2]), int(argv[3]) if len(argv) > 3 else 3, argv[4] if len(argv) > 4 else None)
    if len(argv) == 5 and argv[1] == "listen":
        return listen(int(argv[2]), int(argv[3]), float(argv[4]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
