// Loads the stand-ins from plain Node (no TypeScript step needed by the caller).
import { tsImport } from "tsx/esm/api";

const standins = await tsImport("./index.ts", import.meta.url);

export const startAgent = standins.startAgent;
export const startHosted = standins.startHosted;
export const DEV_PUBLISHABLE_KEY = standins.DEV_PUBLISHABLE_KEY;
export const sampleTemplateCards = standins.sampleTemplateCards;
export const startHub = standins.startHub;
export const encodePng = standins.encodePng;
export const pngHeaderOnly = standins.pngHeaderOnly;
export const zipArchive = standins.zipArchive;
export const startMcpHttp = standins.startMcpHttp;
export const mcpStdioCommand = standins.mcpStdioCommand;
export const startDevices = standins.startDevices;
export const adbDevice = standins.adbDevice;
export const startCodeHost = standins.startCodeHost;
