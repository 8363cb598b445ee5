#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A Modbus TCP server built on pymodbus, so that the port is also tested against an
implementation other than the library it is built on.

usage: modbus_server.py PORT
Listens on 127.0.0.1:PORT (unit id 1; any unit is answered). Every area holds 4000
addresses, all 0. Commands on stdin, one per line, each answered with "ok":
    set hr|ir|co|di ADDRESS VALUE...
Every write of a client is printed as "write hr|co ADDRESS VALUE..."."""

import asyncio
import sys
import threading

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server import StartAsyncTcpServer

SIZE = 4000
lock = threading.Lock()


class LoggedBlock(ModbusSequentialDataBlock):
    def __init__(self, name):
        super().__init__(0, [0] * SIZE)
        self.name = name

    def setValues(self, address, values):  # pylint: disable=invalid-name
        if not isinstance(values, list):
            values = [values]
        with lock:
            super().setValues(address, values)
        print("write", self.name, address, *[int(v) for v in values], flush=True)

    def setQuietly(self, address, values):  # pylint: disable=invalid-name
        with lock:
            super().setValues(address, values)

    def getValues(self, address, count=1):  # pylint: disable=invalid-name
        with lock:
            return super().getValues(address, count)


blocks = {name: LoggedBlock(name) for name in ("hr", "ir", "co", "di")}
store = ModbusSlaveContext(di=blocks["di"], co=blocks["co"], hr=blocks["hr"], ir=blocks["ir"],
                           zero_mode=True)
context = ModbusServerContext(slaves=store, single=True)


def commands():
    for line in sys.stdin:
        words = line.split()
        if len(words) >= 4 and words[0] == "set" and words[1] in blocks:
            blocks[words[1]].setQuietly(int(words[2]), [int(w) for w in words[3:]])
        print("ok", flush=True)


threading.Thread(target=commands, daemon=True).start()
asyncio.run(StartAsyncTcpServer(context=context, address=("127.0.0.1", int(sys.argv[1]))))
