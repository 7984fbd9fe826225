// Deep links (skills, forks, sign-in callbacks). Not handled yet: nothing is installed.

export function handleDeepLinks(_onSkill: (skillId: string) => void): void {}
