/* A shared library without the functions of an image plug-in. */
int SomethingElse(void)
{
    return 1;
}
