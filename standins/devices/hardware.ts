// The devices a test plugs in: headsets and Android phones reached through adb, iPhones and the
// Apple teams the platform's tool knows. Tests change states while the stand-in runs.

export type AdbState = "device" | "unauthorized" | "offline";

export interface AdbDevice {
  serial: string;
  model: string;
  kind: "headset" | "phone";
  state: AdbState;
  /** Reverse mappings set on the device: device port → computer port. */
  reverse: Map<number, number>;
  /** Addresses opened in the device's browser or app, as the device asked for them. */
  opened: string[];
  /** Apps installed on the device, by size in bytes. */
  installed: number[];
  /** While set, an install waits for it before it answers: a test holds an install to see it run. */
  installHeld?: Promise<void>;
}

export interface IPhone {
  id: string;
  name: string;
  /** False while the phone is locked or has not trusted this computer. */
  ready: boolean;
  note?: string;
}

export interface AppleTeam {
  id: string;
  name: string;
}

export function adbDevice(
  serial: string,
  model: string,
  kind: AdbDevice["kind"],
  state: AdbState = "device",
): AdbDevice {
  return { serial, model, kind, state, reverse: new Map(), opened: [], installed: [] };
}

/** Where an address the device opens really goes: `localhost:<port>` through its reverse mapping. */
export function throughReverse(device: AdbDevice, address: string): string | undefined {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return undefined;
  }
  if (url.hostname !== "localhost" && url.hostname !== "127.0.0.1") return address;
  const target = device.reverse.get(Number(url.port));
  if (target === undefined) return undefined;
  url.port = String(target);
  return url.toString();
}
