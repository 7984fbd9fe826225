// What the headset panel shows, decided from the agent's records.
import type { HeadsetDevices } from "../../agent";
import type { HeadsetTalkSession } from "./headsetVoiceSession";

/** The talk session's address while one runs for the project, else the chosen network address. */
export function headsetLink(
  talk: HeadsetTalkSession | null,
  urls: readonly string[] | undefined,
  hostIndex: number,
): string | null {
  if (talk) return talk.url;
  if (!urls || urls.length === 0) return null;
  return urls[Math.min(Math.max(0, hostIndex), urls.length - 1)];
}

/** An address as the host choice lists it: its host name and port. */
export function hostLabel(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

export const noAdbText =
  "Install Android platform-tools (adb) and turn on developer mode on the headset to open previews over USB without certificate warnings.";
export const noHeadsetText =
  "No headset connected. Plug it in with USB and allow USB debugging in the headset.";

/** The USB section's line when it lists no headset; none when there are rows to show. */
export function usbMessage(answer: HeadsetDevices | undefined): string | null {
  if (!answer) return "Looking for adb…";
  if (!answer.adb) return noAdbText;
  if (answer.devices.length === 0) return answer.error || noHeadsetText;
  return null;
}

export interface UsbRow {
  serial: string;
  label: string;
  /** Said after the label when the headset cannot be used yet. */
  note: string | null;
  ready: boolean;
}

export function usbRows(answer: HeadsetDevices | undefined): UsbRow[] {
  return (answer?.devices ?? []).map((device) => ({
    serial: device.serial,
    label: device.model || device.serial,
    note:
      device.state === "device"
        ? null
        : device.state === "unauthorized"
          ? "(allow USB debugging in the headset)"
          : `(${device.state})`,
    ready: device.state === "device",
  }));
}
