import { describe, expect, test } from "vitest";
import type { Phone, PhoneStatus } from "../../../src/agent";
import {
  chosenPhone,
  phoneLabel,
  phoneMessage,
  phonePollMs,
  runButtonText,
  waitingHint,
} from "../../../src/preview/headset/phoneRun";

const pixel: Phone = { id: "a1", name: "Pixel 8", platform: "android", ready: true };
const iphone: Phone = { id: "i1", name: "Ada's iPhone", platform: "ios", ready: true };
const locked: Phone = {
  id: "i2",
  name: "Old iPhone",
  platform: "ios",
  ready: false,
  note: "Unlock it and trust this computer.",
};
const status = (patch: Partial<PhoneStatus>): PhoneStatus => ({ state: "idle", phones: [], ...patch });

describe("polling the phone run", () => {
  test.each<[string, PhoneStatus | undefined, number | false]>([
    ["before the first answer", undefined, false],
    ["running, serving, not loaded", status({ state: "running", serving: true, loaded: false }), 2000],
    ["running and loaded", status({ state: "running", serving: true, loaded: true }), false],
    ["running without serving", status({ state: "running", serving: false }), false],
    ["idle", status({ state: "idle" }), 8000],
    ["failed", status({ state: "failed" }), 8000],
    ["building", status({ state: "building" }), 1500],
    ["installing", status({ state: "installing" }), 1500],
  ])("%s", (_name, current, interval) => {
    expect(phonePollMs(current)).toBe(interval);
  });
});

describe("the phone message", () => {
  test.each<[string, PhoneStatus, string | null, { text: string; failed: boolean } | null]>([
    [
      "the run call's error wins",
      status({ state: "running", serving: true, message: "m" }),
      "No phone.",
      { text: "No phone.", failed: true },
    ],
    [
      "running without serving says nothing",
      status({ state: "running", serving: false, message: "m" }),
      null,
      null,
    ],
    [
      "waiting for the phone",
      status({ state: "running", serving: true, loaded: false, message: "Waiting for Pixel 8." }),
      null,
      { text: `Waiting for Pixel 8. ${waitingHint}`, failed: false },
    ],
    ["idle with a ready phone", status({ phones: [pixel] }), null, null],
    [
      "idle, the first phone's note",
      status({ phones: [locked] }),
      null,
      { text: "Old iPhone: Unlock it and trust this computer.", failed: false },
    ],
    [
      "idle, no phone, iOS tools missing",
      status({ ios: ["Xcode"], android: [] }),
      null,
      { text: "Plug in your Android phone with a cable and unlock it to run this app on it.", failed: false },
    ],
    [
      "idle, no phone, Android tools missing",
      status({ ios: [], android: ["adb"] }),
      null,
      { text: "Plug in your iPhone with a cable and unlock it to run this app on it.", failed: false },
    ],
    [
      "idle, no phone, nothing missing",
      status({ ios: [], android: [] }),
      null,
      {
        text: "Plug in your iPhone or Android phone with a cable and unlock it to run this app on it.",
        failed: false,
      },
    ],
    [
      "failed shows the message in red",
      status({ state: "failed", message: "Signing failed." }),
      null,
      { text: "Signing failed.", failed: true },
    ],
    [
      "working shows the message",
      status({ state: "building", message: "Building the app…" }),
      null,
      { text: "Building the app…", failed: false },
    ],
    [
      "loaded shows the message",
      status({ state: "running", serving: true, loaded: true, message: "Running." }),
      null,
      { text: "Running.", failed: false },
    ],
  ])("%s", (_name, current, runError, message) => {
    expect(phoneMessage(current, runError)).toEqual(message);
  });
});

describe("the controls' choices and texts", () => {
  test.each<[string, PhoneStatus, string]>([
    ["working", status({ state: "installing", serving: true }), "Working…"],
    ["serving", status({ state: "running", serving: true }), "Open on my phone again"],
    ["idle", status({}), "Run on my phone"],
  ])("run button while %s", (_name, current, text) => {
    expect(runButtonText(current)).toBe(text);
  });

  test("the chosen phone is the picked ready one, else the first ready one", () => {
    const current = status({ phones: [locked, iphone, pixel] });
    expect(chosenPhone(current, null)).toBe(iphone);
    expect(chosenPhone(current, "a1")).toBe(pixel);
    expect(chosenPhone(current, "i2")).toBe(iphone);
    expect(chosenPhone(status({ phones: [locked] }), null)).toBeUndefined();
    expect([pixel, iphone].map(phoneLabel)).toEqual(["Pixel 8 (Android)", "Ada's iPhone"]);
  });
});
