// The hardware stand-in: `startDevices()` plugs in headsets and phones behind an adb server on
// 127.0.0.1 and lists iPhones and Apple teams for the platform's tool.
import type { AddressInfo } from "node:net";
import { startAdbServer } from "./adb-server.ts";
import { adbDevice, throughReverse, type AdbDevice, type AppleTeam, type IPhone } from "./hardware.ts";

export { adbDevice, type AdbDevice, type AdbState, type AppleTeam, type IPhone } from "./hardware.ts";

export interface DevicesOptions {
  /** Port for the adb server; 0 (default) picks a free one. */
  adbPort?: number;
  devices?: AdbDevice[];
  iphones?: IPhone[];
  teams?: AppleTeam[];
  /** Loads an address a device opened (already through its reverse mapping): the suite's browser. */
  open?: (address: string, device: AdbDevice) => unknown;
}

export interface RunningDevices {
  adbPort: number;
  /** Tests add, remove and change devices here while the stand-in runs. */
  devices: AdbDevice[];
  iphones: IPhone[];
  teams: AppleTeam[];
  close(): Promise<void>;
}

export async function startDevices(options: DevicesOptions = {}): Promise<RunningDevices> {
  const devices = options.devices ?? [adbDevice("2G0YC1ZF8B0123", "Quest 3", "headset")];
  const server = await startAdbServer(
    devices,
    {
      opened(device, address) {
        const reached = throughReverse(device, address);
        if (reached !== undefined)
          void Promise.resolve(options.open?.(reached, device)).catch(() => undefined);
      },
    },
    options.adbPort ?? 0,
  );
  return {
    adbPort: (server.address() as AddressInfo).port,
    devices,
    iphones: options.iphones ?? [],
    teams: options.teams ?? [],
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
      }),
  };
}
