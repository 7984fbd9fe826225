// The project's live preview, native engine frames, builds and phones, headsets, and the installed
// developer tools.
import { escaped, send } from "./endpoint";
import { outside } from "./outside";
import { agentBlob, agentJson, agentRead } from "./request";
import { readToolchainReport } from "./toolchains";

export interface PreviewStart {
  url: string;
}

export interface EngineCapture {
  image: Blob;
  /** The agent's verdict on the captured frame; empty when it gave none. */
  check: string;
}

export interface BuildStatus {
  state: "idle" | "building" | "installing" | "failed" | (string & {});
  message?: string;
  app?: unknown;
}

export interface Phone {
  id: string;
  name: string;
  platform: "android" | "ios" | (string & {});
  ready: boolean;
  note?: string;
}

export interface PhoneStatus {
  state: "idle" | "running" | "failed" | (string & {});
  serving?: boolean;
  loaded?: boolean;
  message?: string;
  phones?: Phone[];
  teams?: { id: string; name: string }[];
  /** What this computer lacks to run on iPhones and on Android phones; read only for emptiness. */
  ios?: unknown[];
  android?: unknown[];
}

export interface HeadsetShare {
  lan?: { urls: string[] };
}

export interface HeadsetDevices {
  adb: boolean;
  devices: { serial: string; model?: string; state: "device" | "unauthorized" | (string & {}) }[];
  error?: string;
}

export const unreadablePreviewMessage = "The agent's answer about the preview could not be read.";

const project = (id: string, rest = "") => `/projects/${escaped(id)}${rest}`;

/** The check header as text: escaped characters decoded; a malformed escape stays as it came. */
export function readCheckHeader(value: string | null): string {
  if (value === null) return "";
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

export const previewEndpoints = {
  /** Signed out, the body is an empty record. */
  startPreview: async (id: string, accessToken?: string | null): Promise<PreviewStart> => {
    const body = accessToken ? { accessToken } : {};
    const url = outside(await agentJson(project(id, "/preview"), send("POST", body))).text("url");
    if (url === undefined) throw new Error(unreadablePreviewMessage);
    return { url };
  },
  stopPreview: (id: string) => agentJson<void>(project(id, "/preview"), send("DELETE")),
  /** A native engine's frame; a plain download, so the success hook does not hear of it. */
  capture: async (id: string): Promise<EngineCapture> => {
    let check = "";
    const image = await agentBlob(
      project(id, "/capture"),
      undefined,
      undefined,
      { method: "POST" },
      (headers) => {
        check = readCheckHeader(headers.get("x-quillmoor-check"));
      },
    );
    return { image, check };
  },
  openEditor: (id: string) => agentJson<void>(project(id, "/open-editor"), send("POST")),

  build: (id: string, install: boolean) => agentJson<void>(project(id, "/build"), send("POST", { install })),
  buildStatus: (id: string) => agentRead<BuildStatus>(project(id, "/build"), { state: "idle" }),
  phone: (id: string) => agentRead<PhoneStatus>(project(id, "/phone"), { state: "idle" }),
  /** A phone or team the user has not chosen is left out; the agent takes its own then. */
  runOnPhone: (id: string, phone?: string, team?: string) =>
    agentJson<void>(project(id, "/phone"), send("POST", { phone, team })),
  stopPhone: (id: string) => agentJson<void>(project(id, "/phone"), send("DELETE")),

  /** Not shared when the agent says nothing. */
  headset: (id: string) => agentRead<HeadsetShare>(project(id, "/headset"), {}),
  shareLan: (id: string) => agentJson<void>(project(id, "/headset/lan"), send("POST")),
  stopLan: (id: string) => agentJson<void>(project(id, "/headset/lan"), send("DELETE")),
  /** Answers the address opened in the headset's browser. */
  openUsb: (id: string, serial: string) =>
    agentJson<{ url: string }>(project(id, "/headset/usb"), send("POST", { serial })),
  stopUsb: (id: string) => agentJson<void>(project(id, "/headset/usb"), send("DELETE")),
};

/** Members at the top level of `api`. */
export const toolEndpoints = {
  /** The report read by type; null when the answer holds none. */
  toolchains: async () => readToolchainReport(await agentJson<unknown>("/toolchains")),
  installUnrealCpp: () => agentJson<void>("/toolchains/unreal-cpp/install", send("POST")),
  /** No headset found when the agent says nothing. */
  headsetDevices: () => agentRead<HeadsetDevices>("/headset/devices", { adb: true, devices: [] }),
};

export const previewKeys = {
  toolchains: ["toolchains"] as const,
  buildStatus: (id: string) => ["headset-build", id] as const,
  phone: (id: string) => ["phone-run", id] as const,
  headset: (id: string) => ["headset", id] as const,
  headsetDevices: ["headset-devices"] as const,
  qr: (link: string) => ["qr", link] as const,
};
