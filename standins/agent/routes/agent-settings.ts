// Endpoints of the agent's own settings: the projects folder, the command-line tool, access tokens
// for other tools.
import { createHash, randomBytes } from "node:crypto";
import { chmod } from "node:fs/promises";
import { isAbsolute, join } from "node:path";
import { badRequest, notFound, optionalText, text, type Router } from "../../lib/http.ts";
import { readJsonFile, writeFileAtomic, writeJsonFile } from "../../lib/files.ts";
import type { AgentContext } from "../context.ts";

interface StoredToken {
  id: string;
  name: string;
  scope: string;
  createdAt: string;
  /** Only the digest is kept: the token's text is shown once. */
  sha256: string;
}

const SCOPES = new Set(["read", "run", "admin"]);

export function agentSettingsRoutes(router: Router, ctx: AgentContext, projectsDir: string): void {
  const placesFile = join(ctx.stateDir, "places.json");
  const tokensFile = join(ctx.stateDir, "tokens.json");
  const cliPath = join(ctx.stateDir, "bin", "quill");
  let cliInstalled = false;

  router.get("/places", async () => {
    const stored = await readJsonFile<{ projectsRoot: string | null }>(placesFile);
    return { projectsRoot: stored?.projectsRoot ?? projectsDir, default: projectsDir, fromEnv: false };
  });
  router.put("/places", async ({ json }) => {
    const body = await json();
    const root = body.projectsRoot === null ? null : text(body.projectsRoot, "projectsRoot");
    if (root !== null && !isAbsolute(root)) throw badRequest("projectsRoot must be an absolute path");
    if (typeof body.move !== "boolean") throw badRequest("move must be a boolean");
    await writeJsonFile(placesFile, { projectsRoot: root });
  });

  router.get("/cli", () => (cliInstalled ? { installed: cliPath } : {}));
  router.post("/cli/install", async () => {
    await writeFileAtomic(cliPath, "#!/bin/sh\necho 'quill: the command-line tool of Quillmoor'\n");
    await chmod(cliPath, 0o755);
    cliInstalled = true;
  });

  const tokens = async () => (await readJsonFile<StoredToken[]>(tokensFile)) ?? [];
  router.get("/tokens", async () =>
    (await tokens()).map(({ id, name, scope, createdAt }) => ({ id, name, scope, createdAt })),
  );
  router.post("/tokens", async ({ json }) => {
    const body = await json();
    const name = text(body.name, "name").trim();
    const scope = optionalText(body.scope, "scope") ?? "run";
    if (!name) throw badRequest("name is required");
    if (!SCOPES.has(scope)) throw badRequest("scope must be read, run or admin");
    const token = `qm_${randomBytes(24).toString("hex")}`;
    const entry: StoredToken = {
      id: `t-${randomBytes(6).toString("hex")}`,
      name,
      scope,
      createdAt: new Date().toISOString(),
      sha256: createHash("sha256").update(token).digest("hex"),
    };
    await writeJsonFile(tokensFile, [...(await tokens()), entry]);
    return { token };
  });
  router.delete("/tokens/:id", async ({ params }) => {
    const list = await tokens();
    if (!list.some((token) => token.id === params.id)) throw notFound("no such token");
    await writeJsonFile(
      tokensFile,
      list.filter((token) => token.id !== params.id),
    );
  });
}
