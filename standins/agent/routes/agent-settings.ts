// Endpoints of the agent's own settings: the projects folder, the command-line tool and access tokens
// for other tools.
import { access, chmod } from "node:fs/promises";
import { join } from "node:path";
import { badRequest, optionalText, text, type Router } from "../../lib/http.ts";
import { writeFileAtomic } from "../../lib/files.ts";
import type { AccessTokens } from "../access-tokens.ts";
import type { AgentContext } from "../context.ts";
import { changeProjectsDir, placesRecord, type PlacesSettings } from "../places.ts";

const QUILL_SCRIPT = `#!/bin/sh
# The command-line tool of Quillmoor.
case "$1" in
  --version) echo "quill 0.1.0" ;;
  mcp) echo "quill mcp: the MCP server of Quillmoor, on standard input and output" ;;
  *) echo "usage: quill [--version] [mcp]" ;;
esac
`;

export interface AgentSettingsOptions {
  places: PlacesSettings;
  /** The stand-in's home folder; the command goes into its `.local/bin`. */
  homeDir?: string;
  tokens: AccessTokens;
}

export function agentSettingsRoutes(router: Router, ctx: AgentContext, options: AgentSettingsOptions): void {
  const { places, tokens } = options;
  const cliPath = join(options.homeDir ?? join(ctx.stateDir, "home"), ".local", "bin", "quill");

  router.get("/places", () => placesRecord(places));
  router.put("/places", async ({ json }) => {
    const body = await json();
    const root = body.projectsRoot === null ? null : text(body.projectsRoot, "projectsRoot").trim();
    if (typeof body.move !== "boolean") throw badRequest("move must be a boolean");
    // A run's last records still being written would land in the old folder once it has moved.
    if (body.move) await ctx.runs.flushed();
    await changeProjectsDir(places, root, body.move);
  });

  router.get("/cli", async () => {
    try {
      await access(cliPath);
      return { installed: cliPath };
    } catch {
      return {};
    }
  });
  router.post("/cli/install", async () => {
    await writeFileAtomic(cliPath, QUILL_SCRIPT);
    await chmod(cliPath, 0o755);
  });

  router.get("/tokens", () => tokens.list());
  router.post("/tokens", async ({ json }) => {
    const body = await json();
    return {
      token: await tokens.create(text(body.name, "name").trim(), optionalText(body.scope, "scope") ?? "run"),
    };
  });
  router.delete("/tokens/:id", ({ params }) => tokens.remove(params.id));
}
