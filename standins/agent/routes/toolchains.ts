// The native engines found on this computer (none on Linux), or a report a test sets, and the C++
// tools install for Unreal Engine: "working" for a set time, then done or failed.
import { optionalInteger, optionalText, badRequest, type Router } from "../../lib/http.ts";

interface CppInstall {
  state: string;
  message?: string;
}

const thisMachine = () => ({
  unity: { cli: false, editors: [] as unknown[] },
  unreal: { editors: [] as unknown[] },
});

/** Serves the report; answers a reader of the report as it stands, for the engine's own checks. */
export function toolchainRoutes(
  router: Router,
  delay: (ms: number) => number,
  initial?: Record<string, unknown>,
): () => Record<string, unknown> {
  let report: Record<string, unknown> = initial ?? thisMachine();
  let cppInstall: CppInstall = { state: "idle" };
  const control = { installMs: 12_000, installError: undefined as string | undefined };

  router.get("/toolchains", () => ({ ...report, cppInstall }));
  router.post("/toolchains/unreal-cpp/install", () => {
    if (cppInstall.state === "working") return;
    cppInstall = { state: "working", message: "Installing the C++ tools…" };
    const outcome = control.installError;
    setTimeout(() => {
      cppInstall = outcome
        ? { state: "failed", message: outcome }
        : { state: "done", message: "The C++ tools are installed." };
      if (!outcome) {
        const unreal = (report.unreal ?? {}) as Record<string, unknown>;
        const cpp = (unreal.cpp ?? {}) as Record<string, unknown>;
        // In place: a test's own record follows what the install did.
        report.unreal = { ...unreal, cpp: { ...cpp, ready: true, found: "MSVC 14.42" } };
      }
    }, delay(control.installMs)).unref();
  });

  router.post("/control/toolchains", async ({ json }) => {
    const body = await json();
    if (body.report !== undefined) {
      if (body.report === null) report = thisMachine();
      else if (typeof body.report === "object" && !Array.isArray(body.report))
        report = body.report as Record<string, unknown>;
      else throw badRequest("report must be a record or null");
      cppInstall = { state: "idle" };
    }
    control.installMs = optionalInteger(body.installMs, "installMs") ?? control.installMs;
    if (body.installError !== undefined)
      control.installError =
        body.installError === null ? undefined : optionalText(body.installError, "installError");
  });
  return () => report;
}
