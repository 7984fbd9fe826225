// The hardware stand-in: `startDevices()` plugs in headsets and phones behind an adb server on
// 127.0.0.1 and lists iPhones and Apple teams for the platform's tool.
import type { AddressInfo } from "node:net";
import { startAdbServer } from "./adb-server.ts";
import { openPhoneApp } from "./phone-app.ts";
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
  /** The platform's tool for iPhones, as the agent uses it. */
  appleTool: {
    iphones(): IPhone[];
    teams(): AppleTeam[];
    install(phoneId: string, teamId: string, codeUrl: string): Promise<void>;
  };
  /** Installs on iPhones, in order: which phone, signed by which team. */
  iphoneInstalls: { phoneId: string; teamId: string }[];
  close(): Promise<void>;
}

export async function startDevices(options: DevicesOptions = {}): Promise<RunningDevices> {
  const devices = options.devices ?? [adbDevice("2G0YC1ZF8B0123", "Quest 3", "headset")];
  const server = await startAdbServer(
    devices,
    {
      opened(device, address) {
        const reached = throughReverse(device, address);
        if (reached === undefined) return;
        // A phone opens the installed app, which loads its code; a headset opens its browser.
        const loading = device.kind === "phone" ? openPhoneApp(reached) : options.open?.(reached, device);
        void Promise.resolve(loading).catch(() => undefined);
      },
    },
    options.adbPort ?? 0,
  );
  const iphones = options.iphones ?? [];
  const teams = options.teams ?? [];
  const iphoneInstalls: RunningDevices["iphoneInstalls"] = [];
  return {
    adbPort: (server.address() as AddressInfo).port,
    devices,
    iphones,
    teams,
    iphoneInstalls,
    appleTool: {
      iphones: () => iphones.map((phone) => ({ ...phone })),
      teams: () => teams.map((team) => ({ ...team })),
      async install(phoneId, teamId, codeUrl) {
        const phone = iphones.find((candidate) => candidate.id === phoneId && candidate.ready);
        if (!phone) throw new Error("The iPhone is locked or not connected.");
        if (!teams.some((team) => team.id === teamId)) throw new Error("No such developer team.");
        iphoneInstalls.push({ phoneId, teamId });
        void openPhoneApp(codeUrl).catch(() => undefined);
      },
    },
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
      }),
  };
}
