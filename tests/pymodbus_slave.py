#!/usr/bin/python3
"""A Modbus RTU slave built on pymodbus, the I/O panel's second independent
peer. It serves the same 24 holding registers as modbus_slave.c:
  AIN0..AIN7 (registers 0-15) = 1.5, 3.0, 25.0, -2.0, 10.25, n, 19.75, 7.5
  DI1..DI4 (16-19) = 0x01, 0x00, 0x02, 0x01
  DO1..DO4 (20-23) = 0x01, 0x00, 0x02, 0x00
where n, AIN5, is the number of read requests received so far (so a reply
shown for the wrong request is seen). Options:
  --address N      answer as slave N (default 1); other addresses get nothing
  --exception C    answer every request with exception code C
  --refuse-writes  answer writes with exception 4 (server device failure)
  --baud B         the line's speed (default 57600)
It prints "ready" once listening and runs until killed."""

import argparse
import asyncio
import logging
import struct
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.pdu import ExceptionResponse
from pymodbus.server import StartAsyncSerialServer
from pymodbus.transaction import ModbusRtuFramer

AIN = [1.5, 3.0, 25.0, -2.0, 10.25, 0.0, 19.75, 7.5]
DI = [0x01, 0x00, 0x02, 0x01]
DO = [0x01, 0x00, 0x02, 0x00]
COUNTED = 5  # AIN5 counts the reads


def float_registers(value):
    """Register 2n holds the upper half of the IEEE single."""
    bits = struct.unpack(">I", struct.pack(">f", value))[0]
    return [bits >> 16, bits & 0xFFFF]


class CountingBlock(ModbusSequentialDataBlock):
    """The register block; every read of the whole block counts in AIN5."""

    reads = 0
    refuse_writes = False

    def setValues(self, address, values):
        # A refused write leaves the outputs as they were (the refusal
        # itself is made on the way out, below).
        if CountingBlock.refuse_writes and address >= 20:
            return
        super().setValues(address, values)

    def getValues(self, address, count=1):
        if address == 0 and count == 24:
            CountingBlock.reads += 1
            self.setValues(2 * COUNTED, float_registers(float(CountingBlock.reads)))
        return super().getValues(address, count)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("device")
    parser.add_argument("--address", type=int, default=1)
    parser.add_argument("--exception", type=int, default=0)
    parser.add_argument("--refuse-writes", action="store_true")
    parser.add_argument("--baud", type=int, default=57600)
    args = parser.parse_args()
    logging.disable(logging.CRITICAL)  # its errors for other slaves' frames are expected

    CountingBlock.refuse_writes = args.refuse_writes
    registers = []
    for value in AIN:
        registers += float_registers(value)
    registers += DI + DO
    # zero_mode: register 0 is address 0, as the request names it.
    store = ModbusSlaveContext(hr=CountingBlock(0, registers), zero_mode=True)
    context = ModbusServerContext(slaves={args.address: store}, single=False)

    def manipulate(response):
        """Refusals are made by pymodbus's own exception response."""
        code = args.exception
        if not code and args.refuse_writes and response.function_code == 0x10:
            code = 4
        if code:
            refused = ExceptionResponse(response.function_code & 0x7F, code)
            refused.unit_id = response.unit_id
            refused.transaction_id = response.transaction_id
            return refused, False
        return response, False

    async def serve():
        server = await StartAsyncSerialServer(
            context=context, framer=ModbusRtuFramer, port=args.device, baudrate=args.baud,
            bytesize=8, parity="N", stopbits=1, ignore_missing_slaves=True,
            response_manipulator=manipulate, defer_start=True)
        await server.start()
        print("ready", flush=True)
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    sys.exit(main())
