import { describe, expect, test } from "vitest";
import type { HeadsetDevices } from "../../../src/agent";
import {
  headsetLink,
  hostLabel,
  noAdbText,
  noHeadsetText,
  usbMessage,
  usbRows,
} from "../../../src/preview/headset/shareTexts";

const three = ["https://192.168.1.5:4431/t/", "https://10.0.0.7:4432/t/", "https://172.16.0.9:4433/t/"];
const talk = { id: "s1", url: "https://192.168.1.5:4431/talk/", projectId: "p1" };

describe("the headset link", () => {
  test.each<[string, typeof talk | null, string[] | undefined, number, string | null]>([
    ["the talk link comes first", talk, three, 2, talk.url],
    ["the talk link even without a share record", talk, undefined, 0, talk.url],
    ["the first address at first", null, three, 0, three[0]],
    ["the third of three", null, three, 2, three[2]],
    ["the choice clamped when the share returns one address", null, [three[1]], 2, three[1]],
    ["no share, no link", null, undefined, 0, null],
    ["an empty share, no link", null, [], 0, null],
  ])("%s", (_name, session, urls, index, link) => {
    expect(headsetLink(session, urls, index)).toBe(link);
  });

  test("the host choice lists name and port", () => {
    expect(three.map(hostLabel)).toEqual(["192.168.1.5:4431", "10.0.0.7:4432", "172.16.0.9:4433"]);
    expect(hostLabel("not an address")).toBe("not an address");
  });
});

describe("USB headsets", () => {
  const answer = (
    devices: HeadsetDevices["devices"],
    extra: Partial<HeadsetDevices> = {},
  ): HeadsetDevices => ({
    adb: true,
    devices,
    ...extra,
  });

  test.each<[string, HeadsetDevices | undefined, string | null]>([
    ["before the first answer", undefined, "Looking for adb…"],
    ["without the platform tools", { adb: false, devices: [] }, noAdbText],
    [
      "no headset, the agent's reason",
      answer([], { error: "adb server version mismatch" }),
      "adb server version mismatch",
    ],
    ["no headset", answer([]), noHeadsetText],
    ["headsets listed", answer([{ serial: "Q1", state: "device" }]), null],
  ])("%s", (_name, devices, text) => {
    expect(usbMessage(devices)).toBe(text);
  });

  test("each row: the model or the serial, what keeps it from opening, and whether Open works", () => {
    const rows = usbRows(
      answer([
        { serial: "Q1", model: "Quest 3", state: "device" },
        { serial: "P2", state: "unauthorized" },
        { serial: "X3", model: "XR One", state: "offline" },
      ]),
    );
    expect(rows.map((row) => [row.label, row.note, row.ready])).toEqual([
      ["Quest 3", null, true],
      ["P2", "(allow USB debugging in the headset)", false],
      ["XR One", "(offline)", false],
    ]);
  });
});
