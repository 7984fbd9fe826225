// What the headset, phone and build endpoints share: the platform tools, the shares, the talks.
import { shareAddresses } from "../share/addresses.ts";
import { adbTools, type AdbTools } from "./adb.ts";
import { LanShares } from "./lan.ts";
import { HeadsetTalks } from "./talk.ts";
import { UsbOpens } from "./usb.ts";

export interface HeadsetSettings {
  adbPort?: number;
  shareAddresses?: string[];
  talkIdleMs?: number;
}

export interface HeadsetDesk {
  adb: AdbTools;
  addresses: string[];
  lan: LanShares;
  usb: UsbOpens;
  talks: HeadsetTalks;
  stop(): Promise<void>;
}

const TALK_IDLE_MS = 30_000;

export function headsetDesk(settings: HeadsetSettings): HeadsetDesk {
  const adb = adbTools(settings.adbPort);
  const addresses = shareAddresses(settings.shareAddresses);
  const lan = new LanShares(addresses);
  const usb = new UsbOpens(adb);
  const talks = new HeadsetTalks(settings.talkIdleMs ?? TALK_IDLE_MS);
  return {
    adb,
    addresses,
    lan,
    usb,
    talks,
    async stop() {
      talks.endAll();
      await lan.stopAll();
      await usb.closeAll();
    },
  };
}
