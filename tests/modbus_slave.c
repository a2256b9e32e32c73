/* A Modbus RTU slave built on libmodbus, the test's independent peer for
 * the I/O panel. It serves 24 holding registers on the serial device named
 * by its first argument (57600 8N1):
 *   AIN0..AIN7 (registers 0-15) = 1.5, 3.0, 25.0, -2.0, 10.25, n, 19.75, 7.5
 *   DI1..DI4 (16-19) = 0x01, 0x00, 0x02, 0x01
 *   DO1..DO4 (20-23) = 0x01, 0x00, 0x02, 0x00
 * where n, AIN5, is the number of read requests of the whole block received
 * so far (so a reply shown for the wrong request is seen). Options:
 *   --address N      answer as slave N (default 1)
 *   --exception C    answer every request with exception code C
 *   --refuse-writes  answer writes with exception 4 (server device failure)
 * It prints "ready" once listening and runs until killed. */
#include <modbus.h>

#include <errno.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static void set_float(uint16_t *registers, float value)
{
    /* Register 2n holds the upper half of the IEEE single. */
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    registers[0] = (uint16_t)(bits >> 16);
    registers[1] = (uint16_t)(bits & 0xFFFF);
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: modbus_slave DEVICE [--address N] [--exception C] [--refuse-writes]\n");
        return 2;
    }
    int address = 1, exception = 0, refuse_writes = 0;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--address") == 0 && i + 1 < argc)
            address = atoi(argv[++i]);
        else if (strcmp(argv[i], "--exception") == 0 && i + 1 < argc)
            exception = atoi(argv[++i]);
        else if (strcmp(argv[i], "--refuse-writes") == 0)
            refuse_writes = 1;
        else {
            fprintf(stderr, "modbus_slave: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    modbus_t *ctx = modbus_new_rtu(argv[1], 57600, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, address) != 0 || modbus_connect(ctx) != 0) {
        fprintf(stderr, "modbus_slave: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_mapping_t *map = modbus_mapping_new(0, 0, 24, 0);
    const float ain[8] = {1.5f, 3.0f, 25.0f, -2.0f, 10.25f, 0.0f, 19.75f, 7.5f};
    for (int n = 0; n < 8; ++n)
        set_float(&map->tab_registers[2 * n], ain[n]);
    const uint16_t di[4] = {0x01, 0x00, 0x02, 0x01};
    const uint16_t dout[4] = {0x01, 0x00, 0x02, 0x00};
    memcpy(&map->tab_registers[16], di, sizeof di);
    memcpy(&map->tab_registers[20], dout, sizeof dout);
    printf("ready\n");
    fflush(stdout);
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    unsigned reads = 0;
    for (;;) {
        const int rc = modbus_receive(ctx, query);
        if (rc > 0) {
            /* An RTU request: address, function, first register, count. */
            const int function = query[1];
            const int first = query[2] << 8 | query[3];
            const int count = query[4] << 8 | query[5];
            int code = exception;
            if (!code && refuse_writes && function == 0x10)
                code = MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE;
            if (function == 0x03 && first == 0 && count == 24)
                set_float(&map->tab_registers[10], (float)++reads);
            if (code)
                modbus_reply_exception(ctx, query, (unsigned)code);
            else
                modbus_reply(ctx, query, rc, map);
        } else if (rc == -1 && errno != EMBBADCRC && errno != ETIMEDOUT && errno != EMBBADDATA) {
            break;
        }
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
