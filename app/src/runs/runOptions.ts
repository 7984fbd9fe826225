// The settings of the moment that go with every run start and resume.
import { api, type Project } from "../agent";
import { hostedClient } from "../hosted/hostedClient";
import { connectApi, webApi } from "../hosted/webApi";
import {
  fastMode,
  pluginSecretsForRun,
  runBudget,
  spendingSettings,
  systemOneStore,
  thinkingLevel,
} from "../settings/runSettings";
import { resolveRunEngine } from "./engineChoice";
import { githubTokenStore } from "./githubTokenStore";
import type { RunOptions } from "../agent/runs";

export interface PreparedRun {
  project: Project | null;
  template: string | undefined;
  inCloud: boolean;
  engine: string;
  services: string[] | undefined;
  body: RunOptions;
}

export function projectInCloud(project: Project | null | undefined): boolean {
  return !!project?.cloud?.provider;
}

async function readGithubToken(): Promise<string | null> {
  try {
    return await githubTokenStore.get();
  } catch {
    return null;
  }
}

/** Reads the project and every store, one after another, and assembles the run options in order. */
export async function runOptions(projectId: string): Promise<PreparedRun> {
  const project = await api.projects.get(projectId).catch(() => null);
  const template = project?.template;
  const inCloud = projectInCloud(project);
  const { engine, provider } = await resolveRunEngine(projectId, inCloud);
  const assignment = await webApi.assignment(engine, template ?? "");
  const services = inCloud ? undefined : await connectApi.forRun(projectId);

  const plugins = await pluginSecretsForRun();
  const budget = runBudget.get();
  const thinking = thinkingLevel.get();
  const systemOne = await systemOneStore.resolve();
  const fast = await fastMode.forRun();
  const spending = inCloud ? undefined : await spendingSettings.forRun();
  const { session } = (await hostedClient.auth.getSession()).data;
  const githubToken = project?.github ? await readGithubToken() : null;

  const body: RunOptions = {
    provider,
    plugins,
    experiment: assignment ? { key: assignment.experiment, arm: assignment.arm } : undefined,
    variant: assignment?.variant,
    prompts: assignment?.prompts,
    budget,
    thinking,
    systemOne,
    fast,
    spending,
    worlds: session ? { accessToken: session.access_token } : undefined,
    services: services && services.length > 0 ? services : undefined,
    github: githubToken ? { token: githubToken } : undefined,
  };
  return { project, template, inCloud, engine, services, body };
}
