// Starter files for new projects: a template folder when one is installed, else a small web XR scene.
import { cp, lstat, stat } from "node:fs/promises";
import { join } from "node:path";
import { badRequest } from "../lib/http.ts";
import { writeFileAtomic } from "../lib/files.ts";
import { isWebTemplate, writeWebStarters } from "./preview-tools.ts";

const TEMPLATE_ID = /^[a-z0-9][a-z0-9_-]{0,63}$/;

function starterFiles(name: string, template: string): Record<string, string> {
  return {
    "package.json":
      JSON.stringify(
        {
          name: "app",
          private: true,
          type: "module",
          scripts: { dev: "vite" },
          dependencies: { three: "0.187.0" },
        },
        null,
        2,
      ) + "\n",
    "index.html": `<!doctype html>\n<html>\n  <head>\n    <meta charset="utf-8" />\n    <title>${escapeHtml(name)}</title>\n  </head>\n  <body>\n    <script type="module" src="./src/main.js"></script>\n  </body>\n</html>\n`,
    "src/main.js": `import * as THREE from 'three';\n\nconst scene = new THREE.Scene();\nconst camera = new THREE.PerspectiveCamera(70, innerWidth / innerHeight, 0.1, 100);\nconst renderer = new THREE.WebGLRenderer({ antialias: true });\nrenderer.xr.enabled = true;\nrenderer.setSize(innerWidth, innerHeight);\ndocument.body.appendChild(renderer.domElement);\n\nconst cube = new THREE.Mesh(new THREE.BoxGeometry(0.3, 0.3, 0.3), new THREE.MeshNormalMaterial());\ncube.position.set(0, 1.5, -1);\nscene.add(cube);\n\nrenderer.setAnimationLoop(() => {\n  cube.rotation.y += 0.01;\n  renderer.render(scene, camera);\n});\n`,
    "README.md": `# ${name}\n\nCreated from the ${template} template.\n`,
  };
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c] ?? c);
}

/** Fills a new project folder from the template. */
export async function applyTemplate(
  target: string,
  template: string,
  name: string,
  templatesDir: string | undefined,
): Promise<void> {
  if (!TEMPLATE_ID.test(template)) throw badRequest(`unknown template ${template}`);
  if (templatesDir) {
    const source = join(templatesDir, template);
    const found = await stat(source).catch(() => undefined);
    if (found?.isDirectory()) {
      // Symbolic links are left out: a project holds no links that lead outside it.
      await cp(source, target, {
        recursive: true,
        verbatimSymlinks: true,
        filter: async (path) => !(await isLink(path)),
      });
      return;
    }
  }
  for (const [path, content] of Object.entries(starterFiles(name, template))) {
    await writeFileAtomic(join(target, path), content);
  }
  if (isWebTemplate(template)) await writeWebStarters(target, template);
}

async function isLink(path: string): Promise<boolean> {
  return (await lstat(path)).isSymbolicLink();
}
