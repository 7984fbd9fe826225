import { afterEach, describe, expect, it } from "vitest";
import { telemetryClient } from "../../src/hosted/telemetry";

afterEach(() => localStorage.clear());

describe("the telemetry switch", () => {
  it("keeps the telemetry choice: on unless turned off", () => {
    expect(telemetryClient.enabled()).toBe(true);
    telemetryClient.set(false);
    expect(localStorage.getItem("quillmoor.telemetry")).toBe("off");
    expect(telemetryClient.enabled()).toBe(false);
    telemetryClient.set(true);
    expect(localStorage.getItem("quillmoor.telemetry")).toBe("on");
    expect(telemetryClient.enabled()).toBe(true);
    localStorage.setItem("quillmoor.telemetry", "anything else");
    expect(telemetryClient.enabled()).toBe(true);
  });
});
