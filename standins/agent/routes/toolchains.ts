// The developer tools found on this computer, and the C++ tool chain install Unreal Engine needs.
import type { Router } from "../../lib/http.ts";
import type { ToolchainRecord } from "../engine/toolchains.ts";

export function toolchainRoutes(router: Router, tools: ToolchainRecord, delay: (ms: number) => number): void {
  router.get("/toolchains", () => tools);

  router.post("/toolchains/unreal-cpp/install", () => {
    if (tools.cppInstall?.state === "working") return;
    tools.cppInstall = { state: "working", message: "Installing the C++ tools…" };
    setTimeout(() => {
      tools.unreal = { ...tools.unreal, cpp: { found: true, ready: true } };
      tools.cppInstall = { state: "idle", message: "The C++ tools are installed." };
    }, delay(3000)).unref();
  });
}
