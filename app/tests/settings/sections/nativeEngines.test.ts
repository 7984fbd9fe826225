import { describe, expect, it } from "vitest";
import { readToolchainReport } from "../../../src/agent";
import {
  cppText,
  moduleList,
  needsAndroidHint,
  unrealReady,
  unrealText,
  xcodeText,
} from "../../../src/settings/native-engines/engineTexts";

describe("Unity editors", () => {
  it.each([
    [["web", "windows"], "Web, Windows"],
    [["android", "visionos", "tvos"], "Android (Quest, Android XR), visionOS, tvos"],
    [[], "no build modules"],
  ])("modules %j read %j", (modules, expected) => {
    expect(moduleList(modules)).toBe(expected);
  });

  it.each([
    ["6000.0.23f1", ["web", "windows"], true],
    ["6000.0.23f1", ["android"], false],
    ["2022.3.4f1", ["web"], false],
  ])("%s with %j hints at Android: %s", (version, modules, expected) => {
    expect(needsAndroidHint({ version, modules })).toBe(expected);
  });
});

describe("Unreal Engine", () => {
  it.each([
    [["4.27", "5.4"], true, "4.27, 5.4 · builds"],
    [["4.27"], false, "4.27 · builds"],
    [[], false, "not found: what builds the Unreal Engine XR template"],
  ])("editors %j: ready %s", (versions, ready, text) => {
    const unreal = { editors: versions.map((version) => ({ version })) };
    expect(unrealReady(unreal)).toBe(ready);
    expect(unrealText(unreal).startsWith(text)).toBe(true);
  });

  it.each([
    [{ ready: true, found: "clang 17" }, "clang 17 · compiles a project's C++ before its level is built"],
    [
      { ready: false, needs: "Xcode", found: "gcc 12" },
      "needed only by projects with C++: Xcode (found gcc 12)",
    ],
    [{ ready: false, needs: "Visual Studio" }, "needed only by projects with C++: Visual Studio"],
  ])("the compiler %j", (cpp, expected) => {
    expect(cppText(cpp)).toBe(expected);
  });
});

describe("Xcode", () => {
  it.each([
    [undefined, "not found (Macs only): what builds and runs the Apple Vision Pro template"],
    [
      { visionOS: [] },
      "installed; visionOS: no simulator — add the visionOS platform in Xcode → Settings → Components",
    ],
    [{ version: "16.2", visionOS: ["2.2", "2.1"] }, "16.2; visionOS: 2.2, 2.1"],
  ])("%j reads %j", (xcode, expected) => {
    expect(xcodeText(xcode)).toBe(expected);
  });
});

describe("the report", () => {
  it("is no report without a unity record", () => {
    expect(readToolchainReport({ unreal: { editors: [] } })).toBeNull();
  });

  it("keeps what it can read", () => {
    expect(
      readToolchainReport({
        unity: { cli: "yes", editors: [{ version: "6000.1" }, { modules: ["web"] }] },
        unreal: { editors: [{ version: 5 }], cpp: { ready: false, install: "app-store" } },
        cppInstall: { state: "working", message: 3 },
      }),
    ).toEqual({
      unity: { cli: false, editors: [{ version: "6000.1", modules: [] }] },
      unreal: { editors: [], cpp: { ready: false, install: "app-store" } },
      cppInstall: { state: "working" },
    });
  });
});
