/* A Modbus RTU slave built on libmodbus, the test's independent peer for
 * the I/O panel. It serves 24 holding registers on the serial device named
 * by its first argument (slave address 1, 57600 8N1):
 *   AIN0..AIN7 (registers 0-15) = 1.5, 3.0, 25.0, -2.0, 10.25, 0, 19.75, 7.5
 *   DI1..DI4 (16-19) = 0x01, 0x00, 0x02, 0x01
 *   DO1..DO4 (20-23) = 0x01, 0x00, 0x02, 0x00
 * It prints "ready" once listening and runs until killed. */
#include <modbus.h>

#include <errno.h>
#include <stdio.h>
#include <stdint.h>
#include <string.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: modbus_slave DEVICE\n");
        return 2;
    }
    modbus_t *ctx = modbus_new_rtu(argv[1], 57600, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        fprintf(stderr, "modbus_slave: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_mapping_t *map = modbus_mapping_new(0, 0, 24, 0);
    const float ain[8] = {1.5f, 3.0f, 25.0f, -2.0f, 10.25f, 0.0f, 19.75f, 7.5f};
    for (int n = 0; n < 8; ++n) {
        /* Register 2n holds the upper half of the IEEE single. */
        uint32_t bits;
        memcpy(&bits, &ain[n], sizeof bits);
        map->tab_registers[2 * n] = (uint16_t)(bits >> 16);
        map->tab_registers[2 * n + 1] = (uint16_t)(bits & 0xFFFF);
    }
    const uint16_t di[4] = {0x01, 0x00, 0x02, 0x01};
    const uint16_t dout[4] = {0x01, 0x00, 0x02, 0x00};
    memcpy(&map->tab_registers[16], di, sizeof di);
    memcpy(&map->tab_registers[20], dout, sizeof dout);
    printf("ready\n");
    fflush(stdout);
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int rc = modbus_receive(ctx, query);
        if (rc > 0)
            modbus_reply(ctx, query, rc, map);
        else if (rc == -1 && errno != EMBBADCRC && errno != ETIMEDOUT && errno != EMBBADDATA)
            break;
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
