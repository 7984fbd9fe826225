// The settings sections by key, grouped as the navigation shows them. Other screens open a
// section by its key.
import type { ComponentType } from "react";
import { isDesktopApp } from "../../agent";
import { AiSection } from "../ai";
import { MemorySection } from "../memory";
import { PluginsSection } from "../plugins";
import { FastModeSection, RunBudgetSection } from "../run-options";
import { ConnectedServicesSection } from "../services";
import { SystemOneSection } from "../system-one";
import { VoiceSection } from "../voice";
import * as placeholders from "./placeholders";
import { PublishedAppsSection } from "./publishedAppsSlot";

export interface SettingsItem {
  key: string;
  label: string;
  Section: ComponentType;
  when?: () => boolean;
}

export interface SettingsGroup {
  title: string;
  items: SettingsItem[];
}

export const settingsSections: SettingsGroup[] = [
  {
    title: "Account",
    items: [
      { key: "account", label: "Quillmoor account", Section: placeholders.AccountSection },
      { key: "team", label: "Team", Section: placeholders.TeamSection },
      { key: "apps", label: "Published apps", Section: PublishedAppsSection },
    ],
  },
  {
    title: "Agent",
    items: [
      { key: "ai", label: "AI for the agent", Section: AiSection },
      { key: "system-one", label: "System One", Section: SystemOneSection },
      { key: "fast", label: "Fast mode", Section: FastModeSection },
      { key: "budget", label: "Run budget", Section: RunBudgetSection },
      { key: "spending", label: "Agent spending", Section: placeholders.AgentSpendingSection },
      { key: "purchases", label: "Agent purchases", Section: placeholders.AgentPurchasesSection },
      { key: "voice", label: "Voice", Section: VoiceSection },
      { key: "memory", label: "Memory", Section: MemorySection },
    ],
  },
  {
    title: "Workspace",
    items: [
      { key: "projects", label: "Projects folder", Section: placeholders.ProjectsFolderSection },
      { key: "components", label: "Components", Section: placeholders.ComponentsSection },
      { key: "engines", label: "Native engines", Section: placeholders.NativeEnginesSection },
      { key: "services", label: "Connected services", Section: ConnectedServicesSection },
      { key: "plugins", label: "Plugins and skills", Section: PluginsSection },
      { key: "cloud", label: "Cloud Agents", Section: placeholders.CloudAgentsSection },
    ],
  },
  {
    title: "App",
    items: [
      { key: "updates", label: "Updates", Section: placeholders.UpdatesSection, when: isDesktopApp },
      { key: "usage", label: "Usage", Section: placeholders.UsageSection },
      { key: "telemetry", label: "Help improve Quillmoor", Section: placeholders.TelemetrySection },
    ],
  },
];

export const visibleItems = (group: SettingsGroup): SettingsItem[] =>
  group.items.filter((item) => item.when === undefined || item.when());

/** The item the search names, else the first visible one. */
export function chosenItem(section: string | undefined): SettingsItem {
  const visible = settingsSections.flatMap(visibleItems);
  return visible.find((item) => item.key === (section ?? "account")) ?? visible[0];
}
